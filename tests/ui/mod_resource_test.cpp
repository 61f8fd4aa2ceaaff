/*
 * Tests how TModResource picks pictures for navigation rows. ChooseImage maps a row and an image
 * kind to a list and an index. OverlayImage maps overlay numbers to pictures, the icon lists hold
 * distinct visible 16x16 pictures, and RowIcon draws the chosen overlay over the normal picture
 * and caches the result. A fixture builds one undetected module, one detected module and one
 * button module whose channels carry response times from 0 up to the maximum.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

#include <memory>

#include "model/channel.h"
#include "model/families/buttons.h"
#include "model/module.h"
#include "model/module_type.h"
#include "ui/shared/mod_resource.h"

namespace kalmor {

// Readable choices in failures (found by argument lookup, so beside the type's namespace).
inline void PrintTo(const TImageChoice& choice, std::ostream* os) {
    *os << "{list " << static_cast<int>(choice.list) << ", index " << choice.index << "}";
}

namespace {

using L = TImageList;
using K = TImageKind;

// Builds a module through the type registry. EXPECT is used rather than ASSERT because gtest's
// ASSERT macros only work in functions returning void, so a null result is recorded and still
// returned.
std::unique_ptr<TModule> MakeModule(TModuleType type) {
    std::unique_ptr<TModule> module = CreateModuleOfType(type);
    EXPECT_NE(module, nullptr);
    return module;
}

// Scans the channels in index order and returns the first of the given kind. If there is none, it
// records a failure and returns nullptr, so the caller can ASSERT on the result.
TChannel* FirstOfKind(const TModule& module, TChannelType kind) {
    for (int i = 0; i < module.Channels().Count(); ++i)
        if (module.Channels().Items(i)->ChannelType() == kind) return module.Channels().Items(i);
    ADD_FAILURE() << "no channel of kind " << static_cast<int>(kind);
    return nullptr;
}

// Renders at 16x16 and converts to ARGB32, so icons from any source share one pixel layout and can
// be compared as images or as raw bytes.
QImage Pixels(const QIcon& icon) {
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Returns true at the first pixel with nonzero alpha, so a fully transparent image counts as not
// drawn.
bool HasVisiblePixels(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) return true;
    return false;
}

// The modules and buttons every case below looks at, made once through the registry.
class ImageChoice : public ::testing::Test {
protected:
    // missing and found differ only in being detected. Channel i of the button module gets
    // response time i, so index and response time coincide. The dynamic_cast check stops the setup
    // if a channel is not a TPushButton.
    void SetUp() override {
        missing = MakeModule(TModuleType::KXREL4);
        found = MakeModule(TModuleType::KXREL4);
        found->SetDetected(true);
        buttons = MakeModule(TModuleType::KXBTN8);
        for (int seconds = 0; seconds <= TPushButton::kMaxResponseTime; ++seconds) {
            auto* button = dynamic_cast<TPushButton*>(buttons->Channels().Items(seconds));
            ASSERT_NE(button, nullptr);
            button->SetResponseTime(seconds);
        }
    }

    // The last field is the connected flag, which ChooseImage combines with the module's detected
    // state when choosing an overlay.
    TImageRow ModuleRow(const TModule* module, bool connected) const {
        return {TRowKind::rkModule, module, nullptr, connected};
    }
    // Picks the button channel whose index, and therefore response time, is responseTime; the row
    // is always marked connected.
    TImageRow ButtonRow(int responseTime) const {
        return {TRowKind::rkChannel, buttons.get(), buttons->Channels().Items(responseTime), true};
    }

    std::unique_ptr<TModule> missing;
    std::unique_ptr<TModule> found;
    std::unique_ptr<TModule> buttons;
};

TEST_F(ImageChoice, FollowsRowKindModuleStateAndResponseTime) {
    const int relayOrdinal = Ordinal(TModuleType::KXREL4);
    TChannel* relay = FirstOfKind(*missing, TChannelType::chRelay);
    ASSERT_NE(relay, nullptr);
    // A value-initialized choice, expected wherever no picture applies.
    const TImageChoice none{};
    // Reading the table: a module overlay appears only when the row is connected and the module is
    // not detected. A button's overlay index is its response time minus one, so time 3 gives index
    // 2 and time 0 gives none. A relay's normal picture index is the numeric value of chRelay.
    const struct {
        const char* what;
        TImageRow row;
        TImageKind kind;
        TImageChoice expected;
    } cases[] = {
        {"project normal", {TRowKind::rkProject}, K::ikNormal, {L::ilNavigationTree, 0}},
        {"project selected", {TRowKind::rkProject}, K::ikSelected, {L::ilNavigationTree, 0}},
        {"project overlay", {TRowKind::rkProject, nullptr, nullptr, true}, K::ikOverlay, none},
        {"module normal",
         ModuleRow(missing.get(), true),
         K::ikNormal,
         {L::ilModuleType, relayOrdinal}},
        {"module selected",
         ModuleRow(missing.get(), false),
         K::ikSelected,
         {L::ilModuleType, relayOrdinal}},
        {"module state", ModuleRow(missing.get(), true), K::ikState, none},
        {"connected, not detected",
         ModuleRow(missing.get(), true),
         K::ikOverlay,
         {L::ilModuleType, 0}},
        {"connected, detected", ModuleRow(found.get(), true), K::ikOverlay, none},
        {"offline, not detected", ModuleRow(missing.get(), false), K::ikOverlay, none},
        {"button normal", ButtonRow(2), K::ikNormal, {L::ilChannelType, 0}},
        {"button state", ButtonRow(2), K::ikState, none},
        {"response time 0", ButtonRow(0), K::ikOverlay, none},
        {"response time 1", ButtonRow(1), K::ikOverlay, {L::ilChannelType, 0}},
        {"response time 2", ButtonRow(2), K::ikOverlay, {L::ilChannelType, 1}},
        {"response time 3", ButtonRow(3), K::ikOverlay, {L::ilChannelType, 2}},
        {"relay normal",
         {TRowKind::rkChannel, missing.get(), relay, true},
         K::ikNormal,
         {L::ilChannelType, static_cast<int>(TChannelType::chRelay)}},
        {"relay overlay", {TRowKind::rkChannel, missing.get(), relay, true}, K::ikOverlay, none},
        {"other normal", {TRowKind::rkOther, missing.get(), relay, true}, K::ikNormal, none},
        {"other overlay", {TRowKind::rkOther, missing.get(), relay, true}, K::ikOverlay, none},
    };
    // Each mismatch is reported with the case's name.
    for (const auto& c : cases)
        EXPECT_EQ(TModResource::ChooseImage(c.row, c.kind), c.expected) << c.what;
}

TEST(ModResource, OverlaysNameTheirPicturesInTheLists) {
    EXPECT_EQ(TModResource::OverlayImage(L::ilModuleType, 0), TModResource::kNotFoundImage);
    EXPECT_EQ(TModResource::OverlayImage(L::ilModuleType, 1), -1);
    // Channel overlays 0, 1 and 2 sit at pictures 6, 7 and 8. Any other overlay number, and any
    // overlay in the navigation list, yields -1.
    for (int overlay = 0; overlay < 3; ++overlay)
        EXPECT_EQ(TModResource::OverlayImage(L::ilChannelType, overlay), 6 + overlay);
    EXPECT_EQ(TModResource::OverlayImage(L::ilChannelType, 3), -1);
    EXPECT_EQ(TModResource::OverlayImage(L::ilChannelType, -1), -1);
    EXPECT_EQ(TModResource::OverlayImage(L::ilNavigationTree, 0), -1);
}

// Every picture is drawn, and no two pictures a person has to tell apart look the same: the
// models that have a class, the channel kinds with their marks, the navigation pictures.
TEST(ModResource, ListsHoldOneDistinctPictureEach) {
    const TModResource& resource = ModResource();
    const struct {
        TImageList list;
        int count;
    } lists[] = {
        {L::ilModuleType, kModuleTypeCount}, {L::ilChannelType, 9}, {L::ilNavigationTree, 5}};
    for (const auto& l : lists) {
        ASSERT_EQ(resource.Count(l.list), l.count);
        QSet<QByteArray> seen;
        for (int i = 0; i < l.count; ++i) {
            const QImage image = Pixels(resource.Icon({l.list, i}));
            EXPECT_EQ(image.size(), QSize(16, 16)) << static_cast<int>(l.list) << ":" << i;
            EXPECT_TRUE(HasVisiblePixels(image)) << static_cast<int>(l.list) << ":" << i;
            // Module types without a module class may share a picture. Every other entry,
            // including the not-found picture, must be unique within its list.
            const bool mustDiffer = l.list != L::ilModuleType ||
                                    HasModuleClass(static_cast<TModuleType>(i)) ||
                                    i == TModResource::kNotFoundImage;
            if (!mustDiffer) continue;
            // The raw bytes of the ARGB32 image act as the comparison key, so equal bytes mean
            // identical pictures.
            const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()),
                                   image.sizeInBytes());
            EXPECT_FALSE(seen.contains(bytes)) << static_cast<int>(l.list) << ":" << i;
            seen.insert(bytes);
        }
    }
    // An out-of-range list, or an index past either end of a list, gives a null icon.
    EXPECT_TRUE(resource.Icon({L::ilNone, 0}).isNull());
    EXPECT_TRUE(resource.Icon({L::ilModuleType, kModuleTypeCount}).isNull());
    EXPECT_TRUE(resource.Icon({L::ilNavigationTree, -1}).isNull());
}

// Only a connected, undetected module gets its overlay. An offline module or a detected module
// must render exactly as the plain module-type picture.
TEST_F(ImageChoice, RowIconDrawsTheOverlayOverTheNormalPicture) {
    const TModResource& resource = ModResource();
    const QImage plainModule =
        Pixels(resource.Icon({L::ilModuleType, Ordinal(TModuleType::KXREL4)}));
    EXPECT_NE(Pixels(resource.RowIcon(ModuleRow(missing.get(), true))), plainModule);
    EXPECT_EQ(Pixels(resource.RowIcon(ModuleRow(missing.get(), false))), plainModule);
    EXPECT_EQ(Pixels(resource.RowIcon(ModuleRow(found.get(), true))), plainModule);

    const QImage plainButton = Pixels(resource.Icon({L::ilChannelType, 0}));
    // Response time 0 has no overlay. Times 1 to 3 must each differ from the plain picture and
    // from the neighbouring time.
    EXPECT_EQ(Pixels(resource.RowIcon(ButtonRow(0))), plainButton);
    const QImage marked[] = {Pixels(resource.RowIcon(ButtonRow(1))),
                             Pixels(resource.RowIcon(ButtonRow(2))),
                             Pixels(resource.RowIcon(ButtonRow(3)))};
    for (const QImage& image : marked) EXPECT_NE(image, plainButton);
    EXPECT_NE(marked[0], marked[1]);
    EXPECT_NE(marked[1], marked[2]);

    // Made once per combination: the same row gives the same cached icon.
    EXPECT_EQ(resource.RowIcon(ButtonRow(2)).cacheKey(), resource.RowIcon(ButtonRow(2)).cacheKey());
    // A row with no picture gives a null icon, and a project row shows the navigation list's
    // project picture.
    EXPECT_TRUE(resource.RowIcon({TRowKind::rkOther}).isNull());
    EXPECT_EQ(Pixels(resource.RowIcon({TRowKind::rkProject})),
              Pixels(resource.Icon({L::ilNavigationTree, TModResource::kProjectImage})));
}

}  // namespace
}  // namespace kalmor
