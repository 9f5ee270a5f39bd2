// The lists' colours: black with green text by default; with the desktop's
// colours chosen, the desktop's own palette, light or dark, on every list at
// once, with every text readable on the list's background (a WCAG contrast
// ratio of at least 4.5:1).
#include "ui/ListColours.h"
#include "net/SockState.h"
#include "support/TempFolder.h"
#include "ui/CListCtrlEx.h"
#include "ui/CUIListCtrlFileProg.h"
#include "ui/CUIListCtrlMode.h"
#include "ui/CUIListShareFile.h"
#include "ui/CUIListShareFolder.h"

#include <QApplication>
#include <QStyle>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A desktop palette: the list background and text of a theme.
struct Theme {
    const char* name;
    QColor base;
    QColor text;
};

QPalette PaletteOf(const Theme& theme) {
    QPalette p = QApplication::style()->standardPalette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Base, theme.base);
        p.setColor(group, QPalette::AlternateBase, theme.base);
        p.setColor(group, QPalette::Text, theme.text);
        p.setColor(group, QPalette::Window, theme.base);
        p.setColor(group, QPalette::WindowText, theme.text);
    }
    return p;
}

// The application's palette and the lists' colours as they were, at the end.
struct LookGuard {
    ~LookGuard() {
        CListCtrlBase::SetDesktopColours(false);
        QApplication::setPalette(saved);
    }
    QPalette saved = QApplication::palette();
};

QColor Foreground(const CListCtrlBase& list, int row, int column) {
    const QVariant v = list.Model()->data(list.Model()->index(row, column), Qt::ForegroundRole);
    return v.isValid() ? v.value<QColor>() : list.palette().color(QPalette::Text);
}

} // namespace

TEST(ListColours, EveryTextIsReadableOnTheListsBackgroundInEveryLook) {
    LookGuard guard;
    // The lists' own look, then light and dark desktop themes.
    const std::optional<Theme> looks[] = {
        std::nullopt,
        Theme{"white", QColor(255, 255, 255), QColor(0, 0, 0)},
        Theme{"light grey", QColor(252, 252, 252), QColor(35, 38, 41)},
        Theme{"warm light", QColor(250, 246, 236), QColor(60, 60, 60)},
        Theme{"dark blue-grey", QColor(35, 38, 41), QColor(252, 252, 252)},
        Theme{"dark", QColor(36, 36, 36), QColor(255, 255, 255)},
        Theme{"dim grey", QColor(60, 63, 65), QColor(187, 187, 187)},
        Theme{"black", QColor(0, 0, 0), QColor(220, 220, 220)},
    };
    for (const std::optional<Theme>& look : looks) {
        const std::string name = look ? look->name : "the lists' own";
        if (look)
            QApplication::setPalette(PaletteOf(*look));
        CListCtrlBase::SetDesktopColours(look.has_value());
        CUIListCtrlFileProg progress;
        CUIListCtrlMode nodes;
        CUIListShareFile files;
        CUIListShareFolder folders;
        for (CListCtrlBase* list : std::vector<CListCtrlBase*>{&progress, &nodes, &files, &folders})
            list->SetDarkLook();
        const QColor base = progress.palette().color(QPalette::Base);
        EXPECT_EQ(base, look ? look->base : QColor(0, 0, 0)) << name;

        struct Ink {
            std::string what;
            QColor colour;
        };
        std::vector<Ink> inks;
        // Every state of a transfer's task cell.
        for (TransferState state :
             {TransferState::Preparing, TransferState::Complete, TransferState::Incomplete,
              TransferState::Connecting, TransferState::Connected, TransferState::Waiting,
              TransferState::Transferring, TransferState::Registered}) {
            const QColor colour = progress.InkColour(
                CUIListCtrlFileProg::TaskColor(state, CUIListCtrlFileProg::kTextColor),
                CUIListCtrlFileProg::TaskInk(state));
            inks.push_back({"state " + std::to_string(static_cast<int>(state)), colour});
        }
        inks.push_back({"progress text",
                        progress.InkColour(CUIListCtrlFileProg::kTextColor, ui::ListInk::Text)});
        inks.push_back({"progress name",
                        progress.InkColour(CUIListCtrlFileProg::kNameColor, ui::ListInk::Name)});
        inks.push_back({"node host", nodes.InkColour(CListCtrlBase::kDarkText, ui::ListInk::Name)});
        inks.push_back(
            {"node open", nodes.InkColour(CUIListCtrlMode::kOpenColor, ui::ListInk::Open)});
        inks.push_back({"node message", nodes.InkColour(Qt::white, ui::ListInk::Text)});
        inks.push_back(
            {"file size", files.InkColour(CUIListShareFile::kSizeColor, ui::ListInk::Figure)});
        inks.push_back(
            {"file host", files.InkColour(CUIListShareFile::kHostColor, ui::ListInk::Host)});
        inks.push_back({"folder count",
                        folders.InkColour(CUIListShareFolder::kCountColor, ui::ListInk::Figure)});
        for (CListCtrlBase* list : std::vector<CListCtrlBase*>{&progress, &nodes, &files, &folders})
            inks.push_back({"plain text", list->palette().color(QPalette::Text)});
        for (const Ink& ink : inks) {
            const double ratio = ui::ContrastRatio(ink.colour, base);
            EXPECT_GE(ratio, ui::kMinContrast)
                << name << ": " << ink.what << " " << ink.colour.name().toStdString() << " on "
                << base.name().toStdString() << " is " << ratio << ":1";
        }
        // The states stay told apart on every background.
        EXPECT_NE(
            progress.InkColour(CUIListCtrlFileProg::kCompleteColor, ui::ListInk::Complete),
            progress.InkColour(CUIListCtrlFileProg::kIncompleteColor, ui::ListInk::Incomplete))
            << name;
        EXPECT_NE(
            progress.InkColour(CUIListCtrlFileProg::kTransferringColor, ui::ListInk::Transferring),
            progress.InkColour(CUIListCtrlFileProg::kRegisteredColor, ui::ListInk::Registered))
            << name;
    }
}

TEST(ListColours, ContrastRatiosAreWcagsAndReadableOnMovesOnlyTheLightness) {
    EXPECT_DOUBLE_EQ(ui::ContrastRatio(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(ui::ContrastRatio(Qt::black, Qt::black), 1.0);
    EXPECT_NEAR(ui::ContrastRatio(QColor(255, 0, 0), Qt::black), 5.25, 0.01);
    EXPECT_NEAR(ui::ContrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
    EXPECT_TRUE(ui::IsDarkBackground(QColor(40, 40, 40)));
    EXPECT_FALSE(ui::IsDarkBackground(QColor(230, 230, 230)));
    // Yellow on white is made darker, red on a dark grey lighter, until
    // readable; a colour readable already stays.
    const QColor yellow = ui::ReadableOn(QColor(255, 255, 0), Qt::white);
    EXPECT_GE(ui::ContrastRatio(yellow, Qt::white), ui::kMinContrast);
    EXPECT_EQ(yellow.toHsl().hslHue(), 60);
    const QColor red = ui::ReadableOn(QColor(255, 0, 0), QColor(60, 63, 65));
    EXPECT_GE(ui::ContrastRatio(red, QColor(60, 63, 65)), ui::kMinContrast);
    EXPECT_EQ(red.toHsl().hslHue(), 0);
    EXPECT_EQ(ui::ReadableOn(QColor(0, 0, 0), Qt::white), QColor(0, 0, 0));
}

TEST(ListColours, TheChoiceReachesEveryListAtOnceAndThoseMadeLater) {
    LookGuard guard;
    QApplication::setPalette(PaletteOf({"white", QColor(255, 255, 255), QColor(0, 0, 0)}));
    TempFolder dir;
    // Lists inside a window, as the pages hold them.
    QWidget window;
    CUIListShareFile files(&window);
    files.SetProgramFolder(dir.Path());
    files.SetUp();
    files.AddRow({"a.txt", "100", "/x/a.txt", "0", "1", "peer", "127.0.0.1"});
    // A plain list (the resume dialog's) keeps the system's colours and
    // its zebra rows whatever the choice.
    CListCtrlEx plain(&window);
    plain.SetUp();
    plain.InsertColumn(QStringLiteral("name"), Qt::AlignLeft, 100);
    plain.AddRows({{"x"}, {"y"}});
    auto zebra = [&] {
        return plain.Model()->data(plain.Model()->index(0, 0), Qt::BackgroundRole).value<QColor>();
    };
    EXPECT_EQ(files.palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(Foreground(files, 0, CUIListShareFile::kColumnSize), QColor(255, 128, 0));
    EXPECT_EQ(zebra(), CListCtrlBase::kZebraBackground);

    CListCtrlBase::SetDesktopColours(true);
    EXPECT_EQ(files.palette().color(QPalette::Base), QColor(255, 255, 255));
    EXPECT_EQ(files.palette().color(QPalette::Text), QColor(0, 0, 0));
    const QColor size = Foreground(files, 0, CUIListShareFile::kColumnSize);
    EXPECT_NE(size, QColor(255, 128, 0));
    EXPECT_GE(ui::ContrastRatio(size, Qt::white), ui::kMinContrast);
    EXPECT_EQ(Foreground(files, 0, CUIListShareFile::kColumnName), QColor(0, 0, 0));
    EXPECT_EQ(zebra(), CListCtrlBase::kZebraBackground);
    {
        // A list set up now takes the desktop's colours.
        CUIListShareFolder later(&window);
        later.SetProgramFolder(dir.Path());
        later.SetUp();
        EXPECT_EQ(later.palette().color(QPalette::Base), QColor(255, 255, 255));
    }
    // The desktop switches to a dark theme: the lists follow.
    QApplication::setPalette(PaletteOf({"dark", QColor(36, 36, 36), QColor(255, 255, 255)}));
    // The running program's widgets hear of it; outside the event loop Qt
    // passes nothing on, so the test hands the change over.
    QEvent changed(QEvent::ApplicationPaletteChange);
    QApplication::sendEvent(&files, &changed);
    EXPECT_EQ(files.palette().color(QPalette::Base), QColor(36, 36, 36));
    EXPECT_GE(
        ui::ContrastRatio(Foreground(files, 0, CUIListShareFile::kColumnSize), QColor(36, 36, 36)),
        ui::kMinContrast);

    CListCtrlBase::SetDesktopColours(false);
    EXPECT_EQ(files.palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(files.palette().color(QPalette::Text), QColor(0, 255, 0));
    EXPECT_EQ(Foreground(files, 0, CUIListShareFile::kColumnSize), QColor(255, 128, 0));
}
