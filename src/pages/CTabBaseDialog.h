#pragma once
// What every tab page shares: the node it shows, the page actions it calls,
// and the row of controls above its list. A page is a child dialog of its
// half of the window (CreateModeless through the page list); it is never
// dragged on its own. A page holds no engine logic; it shows what the engine
// reports and calls CNodeActions.
//
// The controls of the two common layouts are made here and known by their
// numbers (Control(id)):
//   118 (most pages): buttons 1023, 1024, 1025 at the left, status text
//       1021, the settings button 1036 ("設定");
//   117 (connected nodes): check box 1017 drawn as a button, button 1024,
//       status text 1021, the settings button 1036;
//   119 (search): status text 1021 and the settings button 1036.
// A page gives the buttons their texts and hides those it does not use. Its
// main list fills the page below the top margin (GetTopMargin, 28 pixels),
// under the list's quick filter field where the page has one, and the
// settings button keeps its right edge 16 pixels from the page's.
#include "app/ActionOutcome.h"
#include "app/Views.h"
#include "store/DesktopSetting.h"
#include "ui/CBaseDialog.h"

#include <QMessageBox>

#include <string>

class CListFilterEdit;
class CNodeActions;
class CUIListCtrlMode;
class QAbstractButton;
class QLabel;

class CTabBaseDialog : public CBaseDialog {
    Q_OBJECT
public:
    // The layout most pages share (the connected nodes page has 117, the
    // search page 119).
    static constexpr int kDefaultTemplate = 118;
    static constexpr int kConnectedTemplate = 117;
    static constexpr int kSearchTemplate = 119;

    static constexpr int kIdList = 1004;
    static constexpr int kIdListenToggle = 1017;
    static constexpr int kIdStatus = 1021;
    static constexpr int kIdButton1 = 1023;
    static constexpr int kIdButton2 = 1024;
    static constexpr int kIdButton3 = 1025;
    static constexpr int kIdSettings = 1036;

    CTabBaseDialog(CNodeActions& actions, QWidget* owner, int templateId = kDefaultTemplate);

    // The page's main list, which fills the page below the top margin; a
    // list (CListCtrlBase) gets the quick filter field above it when the
    // page has one (HasQuickFilter).
    virtual void SetListControl(QWidget* list);
    QWidget* ListControl() const { return m_listControl; }
    // The quick filter field above the list, or null.
    CListFilterEdit* QuickFilter() const { return m_filterEdit; }
    bool FocusQuickFilter() override;
    // Pixels above the list: 28, where the buttons are; a page without
    // buttons returns 0.
    virtual int GetTopMargin() const { return 28; }

    QAbstractButton* Button(int id) const;
    QString StatusText() const;

signals:
    // The settings dialog changed the window's desktop choices (stored and,
    // for the lists' colours, applied already).
    void desktopSettingsChanged(const DesktopSettings& settings);

public:
protected:
    CNodeActions& Actions() { return m_actions; }
    // Whether the page's list gets a quick filter field; yes by default.
    virtual bool HasQuickFilter() const { return true; }
    // Sets up a node list of this page: its name (the Setting.ini section of
    // its column widths), the node list it shows, and the once-a-second
    // refresh; then makes it the page's list.
    void AttachNodeList(CUIListCtrlMode& list, const std::string& name, NodeList which);
    void SetStatusText(const QString& text);
    // Tells the user what an action came to, when it has words for it (a
    // refusal or a failure); a plain success says nothing.
    void ShowOutcome(const ActionOutcome& outcome, QMessageBox::Icon icon = QMessageBox::Warning);
    // The settings button ("設定"): the settings dialog; after OK the
    // settings are saved, a changed port (or port-0 flag) is told to need a
    // restart, and the line limits reach the transfer lists; changed desktop
    // choices are stored, the lists' colours follow at once, and
    // desktopSettingsChanged tells the window.
    virtual void OnSettingsCommand();
    // Places the list and the settings button for the page's size.
    virtual void Layout();

    void resizeEvent(QResizeEvent* event) override;

private:
    void MakeCommonControls();

    CNodeActions& m_actions;
    QWidget* m_listControl = nullptr;
    CListFilterEdit* m_filterEdit = nullptr;
    QLabel* m_status = nullptr;
    QAbstractButton* m_settings = nullptr;
};
