#pragma once
// The base of every dialog and tab page. It gives the window the program's
// icon, shows each control's own text as its tooltip, names the cancel
// button "キャンセル" on a Japanese system, lets a stand-alone dialog be
// dragged by its empty area (a settings page drags the dialog that holds it),
// hands dropped files to OnDropFile, and treats the close box as Cancel.
//
// Controls are known by the numbers of the dialog's layout (1 OK, 2 Cancel,
// ...): a dialog registers each one with SetControl.
#include <QDialog>
#include <QPoint>

#include <map>
#include <string>

class CBaseDialog : public QDialog {
    Q_OBJECT
public:
    // Which window a press on the empty area drags.
    enum class DragTarget { Self, TopLevel, None };

    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    // `childPage`: shown inside another window (a settings or tab page)
    // rather than as a dialog of its own.
    CBaseDialog(int templateId, QWidget* owner, bool childPage);
    ~CBaseDialog() override;

    int TemplateId() const { return m_templateId; }
    bool IsChildPage() const { return m_childPage; }

    // Called once per local file dropped on the dialog's body, with its path
    // as an engine string; paths the code page cannot hold are passed over.
    virtual void OnDropFile(const std::string& path);
    // Makes the page a borderless child of `parent`, without a caption.
    virtual bool CreateModeless(QWidget* parent);
    // Sets the text of control `id`, when there is one.
    virtual void SetControlText(int id, const QString& text);
    virtual void ApplyTheme();

    QWidget* Control(int id) const;
    // The text a control shows: a button's caption, an edit's content, a
    // label's text; empty for others.
    static QString ControlText(const QWidget* control);
    // The set-up before the first show (runs once; showing runs it too).
    void EnsureInitialised();
    // Ctrl+F: the focus to the page's quick filter field; false for a page
    // without one.
    virtual bool FocusQuickFilter() { return false; }

protected:
    void SetControl(int id, QWidget* control);
    void SetDragTarget(DragTarget target) { m_dragTarget = target; }
    // The set-up of the dialog; subclasses call the base first.
    virtual void OnInitDialog();
    // Reads the controls into the dialog's fields (OK and closing).
    virtual void ReadControls() {}

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void WatchToolTips(QWidget* widget);
    bool ShowControlToolTip(QWidget* control, QEvent* event);
    QWidget* DragWindow();

    int m_templateId;
    bool m_childPage;
    bool m_initialised = false;
    DragTarget m_dragTarget;
    std::map<int, QWidget*> m_controls;
    bool m_dragging = false;
    QPoint m_dragStartGlobal;
    QPoint m_dragStartWindowPos;
};
