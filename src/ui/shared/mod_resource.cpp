/*
 * Paints the navigation tree's small pictures once and hands them out as icons. ModResource
 * creates a single TModResource on first use, and its constructor draws three lists of 16 by 16
 * pixmaps: module pictures by type ordinal, channel-kind pictures followed by response-time
 * badges, and navigation pictures. ChooseImage maps a row and an image kind to a list and an
 * index, and OverlayImage turns an overlay code into a picture index. RowIcon then paints that
 * overlay over the normal picture and caches the composed icon by key.
 */
#include "ui/shared/mod_resource.h"

#include <QCoreApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <array>

#include "model/channel.h"
#include "model/families/buttons.h"
#include "model/module.h"
#include "model/module_type.h"

namespace kalmor {
namespace {

// The drawing coordinates below all assume a square of this size.
constexpr int kSize = 16;
// Must equal the number of draw functions in ChannelKindPicture's table; the response-time badges
// are stored right after that many pictures.
constexpr int kChannelKindCount = 6;
// Badges exist for 1 up to this many seconds; any other response time gets no badge.
constexpr int kResponseTimeMarks = 3;

// Each family has a colour of its own so a tree of mixed modules reads at a glance; the letters
// tell the models of one family apart.
struct TTypePicture {
    QRgb colour;
    // One or two letters drawn on the tile; their count picks the font size.
    const char* letters;
};

constexpr QRgb kButtonBlue = 0xFF2F6FC6;
constexpr QRgb kInputBlue = 0xFF4A8FD9;
constexpr QRgb kPanelBlue = 0xFF1F4E8C;
constexpr QRgb kRelayGreen = 0xFF2E9445;
constexpr QRgb kBlindBrown = 0xFF9A6A2F;
constexpr QRgb kDimmerAmber = 0xFFD99A00;
constexpr QRgb kReceiverPurple = 0xFF7B4BB3;
constexpr QRgb kSensorTeal = 0xFF1A9A9A;
constexpr QRgb kClimateTeal = 0xFF12706F;
constexpr QRgb kControllerRed = 0xFFC8502A;
constexpr QRgb kUnknownGrey = 0xFF8C8C8C;

// In ordinal order. The reserved ordinals without a model get a grey "?"; KXRES3's slot holds
// the not-found cross instead (see DrawNotFound), so its letters are never drawn.
constexpr std::array<TTypePicture, kModuleTypeCount> kTypePictures{{
    {kButtonBlue, "B8"},      // KXBTN8
    {kRelayGreen, "R1"},      // KXREL1
    {kBlindBrown, "S1"},      // KXSHT1
    {kUnknownGrey, ""},       // KXRES3: the not-found cross
    {kInputBlue, "I6"},       // KXCON6
    {kUnknownGrey, "?"},      // KXDIMA
    {kDimmerAmber, "D1"},     // KXDIM1
    {kRelayGreen, "R4"},      // KXREL4
    {kBlindBrown, "S2"},      // KXSHT2
    {kReceiverPurple, "IR"},  // KXRCV8
    {kPanelBlue, "TP"},       // KXTPN4
    {kSensorTeal, "T"},       // KXTMP1
    {kUnknownGrey, "?"},      // KXTYP12
    {kClimateTeal, "C"},      // KXCLM1
    {kDimmerAmber, "LD"},     // KXLDM1
    {kRelayGreen, "V4"},      // KXVRL4
    {kRelayGreen, "P4"},      // KXPRL4
    {kDimmerAmber, "A4"},     // KXAOU4
    {kUnknownGrey, "?"},      // KXTYP18
    {kDimmerAmber, "U1"},     // KXUNV1
    {kUnknownGrey, "?"},      // KXVOID
    {kButtonBlue, "8"},       // KXBPI8
    {kButtonBlue, "6"},       // KXBPA6
    {kButtonBlue, "2"},       // KXBPA2
    {kButtonBlue, "C6"},      // KXBPC6
}};

// Transparent, so that an overlay covers only what it draws and the picture below shows through
// elsewhere.
QPixmap Blank() {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QFont PictureFont(int pixelSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void DrawLetters(QPainter& painter, const QRectF& box, const QString& letters, QColor colour) {
    // Two letters get 8 pixels so that both fit the tile, and one letter gets 10: for example "B8"
    // is drawn at 8 and "T" at 10.
    painter.setFont(PictureFont(letters.size() > 1 ? 8 : 10));
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, letters);
}

// A rounded tile with a darker rim: the common shape of every module picture.
void DrawTile(QPainter& painter, QColor colour) {
    painter.setPen(QPen(colour.darker(150), 1));
    painter.setBrush(colour);
    // The half-pixel offsets put the 1 pixel rim on pixel centres so that antialiasing keeps it
    // sharp; the tile spans x 0.5 to 15.5 and y 1.5 to 14.5.
    painter.drawRoundedRect(QRectF(0.5, 1.5, 15, 13), 3, 3);
}

// A red disc with a white cross in the lower right corner, transparent elsewhere: over a module
// picture it marks the module as missing while its colour and letters stay readable.
void DrawNotFound(QPainter& painter) {
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0xD0, 0x10, 0x10));
    // The disc spans 5.5 to 15.5 on both axes, so it sits in the lower right and leaves the upper
    // left of a tile below it visible.
    painter.drawEllipse(QRectF(5.5, 5.5, 10, 10));
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8.2, 8.2), QPointF(12.8, 12.8));
    painter.drawLine(QPointF(12.8, 8.2), QPointF(8.2, 12.8));
}

QPixmap ModuleTypePicture(int ordinal) {
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The not-found ordinal gets only the cross on a transparent ground, which is what lets
    // RowIcon lay it over another module's picture.
    if (ordinal == TModResource::kNotFoundImage) {
        DrawNotFound(painter);
        return pixmap;
    }
    // The constructor passes ordinals from 0 up to kModuleTypeCount minus 1, matching the table's
    // size.
    const TTypePicture& picture = kTypePictures[static_cast<size_t>(ordinal)];
    DrawTile(painter, QColor::fromRgba(picture.colour));
    DrawLetters(painter, QRectF(0, 1, 16, 14), QString::fromLatin1(picture.letters), Qt::white);
    return pixmap;
}

void DrawPushButton(QPainter& painter) {
    painter.setPen(QPen(QColor(0x1F, 0x4E, 0x8C), 1));
    painter.setBrush(QColor(0xC9, 0xDD, 0xF5));
    painter.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    painter.setBrush(QColor::fromRgba(kButtonBlue));
    painter.drawEllipse(QRectF(4.5, 4.5, 7, 7));
}

void DrawSensor(QPainter& painter) {
    const QColor teal = QColor::fromRgba(kSensorTeal);
    painter.setPen(QPen(teal.darker(150), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(5.5, 0.5, 5, 11), 2.5, 2.5);
    painter.setBrush(QColor(0xD0, 0x30, 0x30));
    painter.drawEllipse(QRectF(3.5, 9.5, 9, 6));
    painter.setPen(Qt::NoPen);
    painter.drawRect(QRectF(7, 4, 2, 7));
}

void DrawRelay(QPainter& painter) {
    const QColor green = QColor::fromRgba(kRelayGreen);
    painter.setPen(QPen(green.darker(150), 1));
    painter.setBrush(QColor(0xD6, 0xF0, 0xDA));
    painter.drawRect(QRectF(1.5, 1.5, 13, 13));
    // An open switch: two contacts and the lever between them.
    painter.setPen(QPen(green.darker(130), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3, 11), QPointF(6, 11));
    painter.drawLine(QPointF(6, 11), QPointF(12, 5));
    painter.drawLine(QPointF(10, 11), QPointF(13, 11));
}

void DrawBlind(QPainter& painter) {
    const QColor brown = QColor::fromRgba(kBlindBrown);
    painter.setPen(QPen(brown.darker(150), 1));
    painter.setBrush(QColor(0xF3, 0xE6, 0xD2));
    painter.drawRect(QRectF(1.5, 1.5, 13, 13));
    painter.setPen(Qt::NoPen);
    painter.setBrush(brown);
    // Three slats, at y 3, 6 and 9.
    for (int y = 3; y <= 9; y += 3) painter.drawRect(QRectF(3, y, 10, 2));
}

void DrawDimmer(QPainter& painter) {
    const QColor amber = QColor::fromRgba(kDimmerAmber);
    painter.setPen(QPen(amber.darker(160), 1));
    painter.setBrush(QColor(0xFF, 0xF4, 0xC8));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // Half lit: the dimmer sits between off and on.
    QPainterPath half;
    half.moveTo(8, 2);
    half.arcTo(QRectF(1.5, 1.5, 13, 13), 90, 180);
    half.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(amber);
    painter.drawPath(half);
}

void DrawController(QPainter& painter) {
    const QColor red = QColor::fromRgba(kControllerRed);
    painter.setPen(QPen(red.darker(150), 1));
    painter.setBrush(QColor(0xFB, 0xE0, 0xD6));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // A thermostat dial with its pointer.
    painter.setPen(QPen(red, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 8), QPointF(11.5, 4.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(red.darker(130));
    painter.drawEllipse(QPointF(8, 8), 2, 2);
}

// A badge with the seconds in the lower right corner, transparent elsewhere, for drawing over a
// button. Square rather than round, so the digit gets the whole width.
QPixmap ResponseTimeMark(int seconds) {
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge spans x 6.5 to 15.5 and y 4.5 to 15.5, the lower right of the square.
    const QRectF badge(6.5, 4.5, 9, 11);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0xB8, 0x3A, 0x00));
    painter.drawRoundedRect(badge, 2, 2);
    painter.setFont(PictureFont(10));
    painter.setPen(Qt::white);
    painter.drawText(badge.adjusted(0, 0, 0.5, 0.5), Qt::AlignCenter, QString::number(seconds));
    return pixmap;
}

QPixmap ChannelKindPicture(int kind) {
    using TDraw = void (*)(QPainter&);
    // Position i holds the picture for the channel type whose value is i, because ChannelChoice
    // uses the type's integer value as the index into this list.
    static constexpr std::array<TDraw, kChannelKindCount> kDraw{
        DrawPushButton, DrawSensor, DrawRelay, DrawBlind, DrawDimmer, DrawController};
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    kDraw[static_cast<size_t>(kind)](painter);
    return pixmap;
}

void DrawProject(QPainter& painter) {
    // A folder.
    painter.setPen(QPen(QColor(0x9A, 0x74, 0x10), 1));
    painter.setBrush(QColor(0xF0, 0xC0, 0x40));
    QPainterPath folder;
    folder.moveTo(1.5, 3.5);
    folder.lineTo(6.5, 3.5);
    folder.lineTo(8, 5.5);
    folder.lineTo(14.5, 5.5);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    painter.drawPath(folder);
    painter.setBrush(QColor(0xF8, 0xD8, 0x70));
    painter.drawRect(QRectF(1.5, 7.5, 13, 6));
}

void DrawAction(QPainter& painter) {
    // A green arrow: one channel acting on another.
    DrawArrow(painter, QColor(0x3C, 0xB0, 0x4E), QColor(0x1E, 0x6B, 0x2E));
}

void DrawAddressWarning(QPainter& painter) {
    QPainterPath triangle;
    triangle.moveTo(8, 1.5);
    triangle.lineTo(15, 14.5);
    triangle.lineTo(1, 14.5);
    triangle.closeSubpath();
    painter.setPen(QPen(QColor(0x80, 0x60, 0x00), 1));
    painter.setBrush(QColor(0xFF, 0xCC, 0x00));
    painter.drawPath(triangle);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 6), QPointF(8, 9.5));
    painter.drawPoint(QPointF(8, 12.5));
}

void DrawChannelWithActions(QPainter& painter) {
    // A channel (a small square) with an arrow leaving it.
    painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    painter.setBrush(QColor(0xD8, 0xD8, 0xD8));
    painter.drawRect(QRectF(1.5, 4.5, 7, 7));
    painter.setPen(QPen(QColor(0x2E, 0x94, 0x45), 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9.5, 8), QPointF(14, 8));
    painter.drawLine(QPointF(11.5, 5.5), QPointF(14, 8));
    painter.drawLine(QPointF(11.5, 10.5), QPointF(14, 8));
}

void DrawCategory(QPainter& painter) {
    // Three stacked modules: a group of them.
    painter.setPen(QPen(QColor(0x3A, 0x4A, 0x60), 1));
    painter.setBrush(QColor(0x9C, 0xB4, 0xD4));
    // Drawn from the back (i = 2, at 5.5, 7.5) to the front (i = 0, at 1.5, 1.5), so the upper
    // left module is painted over the others.
    for (int i = 2; i >= 0; --i) painter.drawRect(QRectF(1.5 + i * 2, 1.5 + i * 3, 9, 6));
}

// Must equal the number of draw functions in NavigationPicture's table.
constexpr int kNavigationCount = 5;

QPixmap NavigationPicture(int index) {
    using TDraw = void (*)(QPainter&);
    // A function's position in this table is its index in the navigation list, which constants
    // such as kProjectImage refer to.
    static constexpr std::array<TDraw, kNavigationCount> kDraw{
        DrawProject, DrawAction, DrawAddressWarning, DrawChannelWithActions, DrawCategory};
    QPixmap pixmap = Blank();
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    kDraw[static_cast<size_t>(index)](painter);
    return pixmap;
}

// The choice returned whenever a row has no picture of the kind asked for.
constexpr TImageChoice kNone{};

TImageChoice ModuleChoice(const TImageRow& row, TImageKind kind) {
    if (row.module == nullptr) return kNone;
    switch (kind) {
        case TImageKind::ikNormal:
        case TImageKind::ikSelected:
            // Selected rows show the same picture as normal rows.
            return {TImageList::ilModuleType, Ordinal(row.module->TypeId())};
        case TImageKind::ikOverlay:
            // Offline nothing has been looked for yet, so nothing counts as missing.
            if (row.connected && !row.module->Detected()) return {TImageList::ilModuleType, 0};
            return kNone;
        case TImageKind::ikState:
            return kNone;
    }
    return kNone;
}

TImageChoice ChannelChoice(const TImageRow& row, TImageKind kind) {
    if (row.channel == nullptr) return kNone;
    switch (kind) {
        case TImageKind::ikNormal:
        case TImageKind::ikSelected:
            return {TImageList::ilChannelType, static_cast<int>(row.channel->ChannelType())};
        case TImageKind::ikOverlay: {
            // Only push buttons carry a response-time badge.
            const auto* button = dynamic_cast<const TPushButton*>(row.channel);
            if (button == nullptr) return kNone;
            const int seconds = button->ResponseTime();
            // For example, a response time of 2 gives overlay code 1, which OverlayImage maps to
            // the second badge; 0 or 4 gives no badge.
            if (seconds < 1 || seconds > kResponseTimeMarks) return kNone;
            return {TImageList::ilChannelType, seconds - 1};
        }
        case TImageKind::ikState:
            return kNone;
    }
    return kNone;
}

// One cache key per picture and overlay: list, index and overlay picture (+1, 0 for none).
quint64 IconKey(TImageChoice normal, int overlayPicture) {
    // The list is shifted 40 bits and the index 16 bits, with the overlay in the low bits. The +1
    // turns "no overlay" (-1) into 0: an index of 5 with no overlay gives 5 << 16 | 0 = 327680,
    // plus the list bits.
    return (static_cast<quint64>(normal.list) << 40) |
           (static_cast<quint64>(static_cast<quint32>(normal.index)) << 16) |
           static_cast<quint64>(overlayPicture + 1);
}

// The single instance, created by ModResource on first use and freed by DestroyInstance.
TModResource* instance = nullptr;

void DestroyInstance() {
    delete instance;
    instance = nullptr;
}

}  // namespace

TModResource::TModResource() {
    // The push order fixes the indexes: module pictures by ordinal, then the channel-kind
    // pictures, then the badges for 1, 2 and 3 seconds, then the navigation pictures.
    for (int i = 0; i < kModuleTypeCount; ++i) moduleTypes_.push_back(ModuleTypePicture(i));
    for (int i = 0; i < kChannelKindCount; ++i) channelTypes_.push_back(ChannelKindPicture(i));
    for (int i = 1; i <= kResponseTimeMarks; ++i) channelTypes_.push_back(ResponseTimeMark(i));
    for (int i = 0; i < kNavigationCount; ++i) navigation_.push_back(NavigationPicture(i));
}

TImageChoice TModResource::ChooseImage(const TImageRow& row, TImageKind kind) {
    // Project rows have only a normal and a selected picture; rows of other kinds get nothing.
    switch (row.kind) {
        case TRowKind::rkProject:
            if (kind == TImageKind::ikNormal || kind == TImageKind::ikSelected)
                return {TImageList::ilNavigationTree, kProjectImage};
            return kNone;
        case TRowKind::rkModule:
            return ModuleChoice(row, kind);
        case TRowKind::rkChannel:
            return ChannelChoice(row, kind);
        case TRowKind::rkOther:
            return kNone;
    }
    return kNone;
}

int TModResource::OverlayImage(TImageList list, int overlay) {
    // Overlay choices are codes, not picture indexes. Module code 0 becomes the not-found picture,
    // channel codes 0 to 2 become the badges after the kind pictures, and anything else gives -1,
    // meaning no overlay.
    if (list == TImageList::ilModuleType && overlay == 0) return kNotFoundImage;
    if (list == TImageList::ilChannelType && overlay >= 0 && overlay < kResponseTimeMarks)
        return kFirstResponseTimeImage + overlay;
    return -1;
}

int TModResource::Count(TImageList list) const {
    return static_cast<int>(List(list).size());
}

QIcon TModResource::Icon(TImageChoice choice) const {
    const std::vector<QPixmap>& pictures = List(choice.list);
    // A choice outside its list, including one into ilNone's empty list, gives an empty icon.
    if (choice.index < 0 || choice.index >= static_cast<int>(pictures.size())) return {};
    return QIcon(pictures[static_cast<size_t>(choice.index)]);
}

QIcon TModResource::RowIcon(const TImageRow& row) const {
    const TImageChoice normal = ChooseImage(row, TImageKind::ikNormal);
    const std::vector<QPixmap>& pictures = List(normal.list);
    // A row with no normal picture gets no icon, even if an overlay would apply.
    if (normal.index < 0 || normal.index >= static_cast<int>(pictures.size())) return {};
    const TImageChoice overlay = ChooseImage(row, TImageKind::ikOverlay);
    const int overlayPicture = OverlayImage(overlay.list, overlay.index);
    // The normal picture and the overlay together make the key, so each combination is composed
    // once and reused for every row that shares it.
    const quint64 key = IconKey(normal, overlayPicture);
    if (auto found = composed_.constFind(key); found != composed_.cend()) return *found;

    // QPixmap is implicitly shared; painting on this copy detaches it, so the stored picture stays
    // bare for other rows.
    QPixmap pixmap = pictures[static_cast<size_t>(normal.index)];
    const std::vector<QPixmap>& overlays = List(overlay.list);
    // An overlay of -1 fails this test, so the plain picture is cached.
    if (overlayPicture >= 0 && overlayPicture < static_cast<int>(overlays.size())) {
        QPainter painter(&pixmap);
        painter.drawPixmap(0, 0, overlays[static_cast<size_t>(overlayPicture)]);
    }
    return composed_.insert(key, QIcon(pixmap)).value();
}

const std::vector<QPixmap>& TModResource::List(TImageList list) const {
    // ilNone gets a shared empty list, so lookups into it fall out of range and callers return
    // nothing.
    static const std::vector<QPixmap> kEmpty;
    switch (list) {
        case TImageList::ilModuleType:
            return moduleTypes_;
        case TImageList::ilChannelType:
            return channelTypes_;
        case TImageList::ilNavigationTree:
            return navigation_;
        case TImageList::ilNone:
            break;
    }
    return kEmpty;
}

void DrawArrow(QPainter& painter, const QColor& fill, const QColor& outline) {
    QPainterPath arrow;
    // An arrow pointing right: a shaft from x 1.5 to 8.5 and a head that reaches x 14.5 at mid
    // height.
    arrow.moveTo(1.5, 6.5);
    arrow.lineTo(8.5, 6.5);
    arrow.lineTo(8.5, 2.5);
    arrow.lineTo(14.5, 8);
    arrow.lineTo(8.5, 13.5);
    arrow.lineTo(8.5, 9.5);
    arrow.lineTo(1.5, 9.5);
    arrow.closeSubpath();
    painter.setPen(QPen(outline, 1));
    painter.setBrush(fill);
    painter.drawPath(arrow);
}

TModResource& ModResource() {
    // Created on the first call; qAddPostRoutine runs DestroyInstance while QCoreApplication is
    // being destroyed.
    if (instance == nullptr) {
        instance = new TModResource;
        // Pictures must go while the application (and its pixmap backend) still exists, so not
        // with the other statics at exit.
        qAddPostRoutine(DestroyInstance);
    }
    return *instance;
}

}  // namespace kalmor
