#pragma once

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <vector>

class QPainter;

namespace kalmor {

class TChannel;
class TModule;

enum class TImageList { ilNone, ilModuleType, ilChannelType, ilNavigationTree };
enum class TImageKind { ikNormal, ikSelected, ikState, ikOverlay };
enum class TRowKind { rkProject, rkModule, rkChannel, rkOther };

// The row a picture is chosen for. connected: whether the bus is connected now.
struct TImageRow {
    TRowKind kind = TRowKind::rkOther;
    const TModule* module = nullptr;
    const TChannel* channel = nullptr;
    bool connected = false;
};

// A picture of one of the lists; ilNone / -1 for none.
struct TImageChoice {
    TImageList list = TImageList::ilNone;
    int index = -1;
    bool operator==(const TImageChoice&) const = default;
};

// The program's pictures, drawn once (no image files), and which one a row shows.
class TModResource {
public:
    // Navigation pictures.
    static constexpr int kProjectImage = 0;
    static constexpr int kActionImage = 1;
    static constexpr int kAddressWarningImage = 2;
    static constexpr int kChannelWithActionsImage = 3;
    static constexpr int kCategoryImage = 4;
    // Pictures that also serve as overlays: the not-found mark among the module types, the
    // response-time marks (1..3 s) among the channel kinds.
    static constexpr int kNotFoundImage = 3;
    static constexpr int kFirstResponseTimeImage = 6;

    TModResource();

    // Which picture the row shows for the kind. An overlay index counts the list's overlays:
    // 0 is the list's first overlay picture.
    static TImageChoice ChooseImage(const TImageRow& row, TImageKind kind);
    // The picture of an overlay index of a list.
    static int OverlayImage(TImageList list, int overlay);

    int Count(TImageList list) const;
    // A plain picture; a null icon for none.
    QIcon Icon(TImageChoice choice) const;
    // The row's normal picture with its overlay drawn over it, made once per combination.
    QIcon RowIcon(const TImageRow& row) const;

private:
    const std::vector<QPixmap>& List(TImageList list) const;

    std::vector<QPixmap> moduleTypes_;
    std::vector<QPixmap> channelTypes_;
    std::vector<QPixmap> navigation_;
    mutable QHash<quint64, QIcon> composed_;
};

// A right-pointing arrow filling a 16-pixel square (the action picture, the monitor's rows).
void DrawArrow(QPainter& painter, const QColor& fill, const QColor& outline);

// The one instance, made on first use (the start-up makes it before any window needs it).
TModResource& ModResource();

}  // namespace kalmor
