#pragma once
// The settings dialog "設定": a tree on the left ("クライアント" with
// "出力フォルダ" and "回線", "サーバ" with "ポート番号" and "回線", "表示"
// with "言語" and "デスクトップ", and "自動") picks one of seven pages shown
// on the right. The dialog edits a
// copy of the node's settings (CSettingsActions::Values); nothing reaches that copy before OK, and
// Cancel, Escape or the close box leave it as it was.
//
// On OK each page reads its controls in turn. Text that does not read as a
// number of its field's kind is refused with a message ("整数を入力して
// ください。" for the port, "正の整数を入力してください。" for line counts
// and bandwidths); that field and the later fields of its page keep their
// values, and everything else is still written. Bandwidths are entered in kB
// and stored in bytes per second (× 1000, never past the largest int; the
// settings' setters clamp further).
#include "app/CNodeActions.h"
#include "store/DesktopSetting.h"
#include "ui/CBaseDialog.h"
#include "ui/CBaseDialogList.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CBrowse;
class QLineEdit;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

// The reading of a number field: the text, blanks around it allowed, as a
// whole number of the field's kind; nothing when it is not one.
std::optional<int> ReadIntField(const QString& text);
std::optional<std::uint32_t> ReadUnsignedField(const QString& text);

// A page of the settings dialog: a child page whose empty area drags the
// dialog that holds it.
class CSettingPage : public CBaseDialog {
    Q_OBJECT
public:
    CSettingPage(int templateId, QWidget* owner);

    // Reads the controls into the page's fields. A field that cannot be read
    // shows its message and takes the focus; it and the fields after it keep
    // their values. False when that happened.
    virtual bool Exchange() = 0;

protected:
    // Places a control given in dialog units and registers it under `id`
    // (0: a control without a number).
    template <class W> W* Place(W* widget, int id, int x, int y, int cx, int cy) {
        PlaceWidget(widget, id, x, y, cx, cy);
        return widget;
    }
    void PlaceWidget(QWidget* widget, int id, int x, int y, int cx, int cy);
    // Shows a refused field's message and puts the focus on it.
    void Refuse(QLineEdit* field, const QString& message);
};

// The download destination folder (page 115).
class CSettingDlgOutput : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 115;
    static constexpr int kIdFolder = 1005;
    static constexpr int kIdBrowse = 1006;

    CSettingDlgOutput(const std::string& folder, QWidget* owner);
    ~CSettingDlgOutput() override;

    bool Exchange() override;
    const std::string& Folder() const { return m_folder; }
    // The folder chooser "..." uses (tests give one that answers by itself).
    void SetBrowse(std::unique_ptr<CBrowse> browse);

    // "...": the folder chooser, starting at the folder typed.
    void OnBrowse();

private:
    std::string m_folder;
    QLineEdit* m_edit;
    std::unique_ptr<CBrowse> m_browse;
};

// The line count and the bandwidth per line of one direction (page 114),
// and below them the cap on all lines of that direction together (0: none).
class CSettingDlgLineNum : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 114;
    static constexpr int kIdCount = 1015;
    static constexpr int kIdBandwidth = 1034;
    static constexpr int kIdCap = 1100;

    // `bytesPerSecond` and `capBytesPerSecond` show in kB (the remainder
    // dropped).
    CSettingDlgLineNum(int count, int bytesPerSecond, int capBytesPerSecond, QWidget* owner);

    bool Exchange() override;
    std::uint32_t Count() const { return m_count; }
    std::uint32_t KiloBytes() const { return m_kiloBytes; }
    // The bandwidth in bytes per second: kB × 1000, at most the largest int.
    int BytesPerSecond() const;
    // The cap in bytes per second, the same way; 0 for none.
    int CapBytesPerSecond() const;

private:
    std::uint32_t m_count;
    std::uint32_t m_kiloBytes;
    std::uint32_t m_capKiloBytes;
    QLineEdit* m_countEdit;
    QLineEdit* m_bandwidthEdit;
    QLineEdit* m_capEdit;
};

class CSettingDlgLineNumDown : public CSettingDlgLineNum {
    Q_OBJECT
public:
    using CSettingDlgLineNum::CSettingDlgLineNum;
};

class CSettingDlgLineNumUp : public CSettingDlgLineNum {
    Q_OBJECT
public:
    using CSettingDlgLineNum::CSettingDlgLineNum;
};

// The port, the port-0 flag, the nickname and this machine's addresses
// (page 116), and whether the home gateway is asked to forward the port, with
// what came of it: the outside address and port head the address list, where
// "コピー" copies them as the address to give to other homes. Below them,
// whether this node is announced to the nodes nearby on the local network.
class CSettingDlgPort : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 116;
    static constexpr int kIdPort = 1008;
    static constexpr int kIdPort0 = 1018;
    static constexpr int kIdNickname = 1022;
    static constexpr int kIdAddresses = 1009;
    static constexpr int kIdCopy = 1010;
    static constexpr int kIdPortMapping = 1050;
    static constexpr int kIdMappingText = 1051;
    static constexpr int kIdAnnounce = 1052;

    // This machine's IPv4 addresses, or nothing when they cannot be had.
    using AddressSource = std::function<std::optional<QStringList>()>;
    // The addresses the page lists (an empty source brings back the
    // machine's own, from its network interfaces).
    static void SetAddressSource(AddressSource source);
    static std::optional<QStringList> LocalAddresses();

    CSettingDlgPort(int port, int port0, const std::string& nickname, bool portMapping,
                    bool announce, QWidget* owner);

    bool Exchange() override;
    int Port() const { return m_port; }
    int Port0() const { return m_port0; }
    bool PortMappingOn() const { return m_portMapping; }
    bool AnnounceOn() const { return m_announce; }
    // What came of the mapping: shown under the list, and the outside
    // address and port as the list's first row while there is a mapping.
    // The same state again changes nothing (the chosen row stays).
    void ShowMapping(const reach::MappingState& mapping);
    QString MappingText() const;
    const std::string& Nickname() const { return m_nickname; }
    QListWidget& AddressList() { return *m_addresses; }

    // "コピー": the selected address, ":" and the port ("0" when the port-0
    // box is ticked, else the port field as typed) to the clipboard; an IPv6
    // address in brackets ("[address]:port"). The gateway's row copies the
    // outside address and port.
    void OnCopy();
    // The text OnCopy puts on the clipboard; empty when no address is chosen.
    QString CopyText() const;
    // Where "リンクをコピー" gets this node's link; the button shows only
    // once a source is set.
    using OwnLinkSource = std::function<std::optional<LinkActions::OwnLink>()>;
    void SetOwnLinkSource(OwnLinkSource source);
    // "リンクをコピー": this node's link to the clipboard (ui::CopyOwnLink).
    void OnCopyLink();
    QPushButton& CopyLinkButton() { return *m_copyLink; }

protected:
    void OnInitDialog() override;

private:
    void ShowMappingState();
    void ShowMappingRow();

    int m_port;
    int m_port0;
    std::string m_nickname;
    bool m_portMapping;
    bool m_announce;
    reach::MappingState m_mapping;
    QLineEdit* m_portEdit;
    QCheckBox* m_port0Box;
    QLineEdit* m_nicknameEdit;
    QListWidget* m_addresses;
    QCheckBox* m_portMappingBox;
    QCheckBox* m_announceBox;
    QLabel* m_mappingText;
    QPushButton* m_copyLink;
    OwnLinkSource m_linkSource;
};

// The window's language (page 117): the desktop session's, Japanese or
// English. It takes effect at the next start, as the page says.
class CSettingDlgLanguage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 117;
    static constexpr int kIdLanguage = 1040;

    // `choice`: "" (the session's language), "ja" or "en"; anything else
    // shows as "".
    CSettingDlgLanguage(const std::string& choice, QWidget* owner);

    bool Exchange() override;
    const std::string& Choice() const { return m_choice; }
    QComboBox& Box() { return *m_box; }

private:
    std::string m_choice;
    QComboBox* m_box;
};

// The window's desktop choices (page 118): desktop notifications (downloads
// completed or failed, lists asked for arrived), and the desktop's colours
// for the lists instead of black with green text.
class CSettingDlgDesktop : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 118;
    static constexpr int kIdNotify = 1041;
    static constexpr int kIdColours = 1042;

    CSettingDlgDesktop(const DesktopSettings& settings, QWidget* owner);

    bool Exchange() override;
    const DesktopSettings& Settings() const { return m_settings; }
    QCheckBox& NotifyBox() { return *m_notify; }
    QCheckBox& ColoursBox() { return *m_colours; }

private:
    DesktopSettings m_settings;
    QCheckBox* m_notify;
    QCheckBox* m_colours;
};

// The alternative pair of caps on the whole node and the weekly window in
// which it holds instead of the usual caps (page 119): on or off, the days,
// the start and the end ("HH:MM"; an end before the start runs into the next
// day), and the two caps in kB (0: none).
class CSettingDlgCapSchedule : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 119;
    static constexpr int kIdOn = 1110;
    static constexpr int kIdFirstDay = 1111; // Sunday; Saturday is 1117
    static constexpr int kIdFrom = 1118;
    static constexpr int kIdTo = 1119;
    static constexpr int kIdDown = 1120;
    static constexpr int kIdUp = 1121;

    CSettingDlgCapSchedule(const CapSchedule& schedule, int downloadCap, int uploadCap,
                           QWidget* owner);

    bool Exchange() override;
    const CapSchedule& Schedule() const { return m_schedule; }
    // The alternative caps in bytes per second (kB × 1000, at most the
    // largest int); 0 for none.
    int DownloadCap() const;
    int UploadCap() const;
    QCheckBox& OnBox() { return *m_on; }
    QCheckBox& DayBox(int weekday) { return *m_days[static_cast<std::size_t>(weekday)]; }
    QLineEdit& FromEdit() { return *m_from; }
    QLineEdit& ToEdit() { return *m_to; }
    QLineEdit& DownEdit() { return *m_down; }
    QLineEdit& UpEdit() { return *m_up; }

private:
    CapSchedule m_schedule;
    std::uint32_t m_downKiloBytes;
    std::uint32_t m_upKiloBytes;
    QCheckBox* m_on;
    std::array<QCheckBox*, 7> m_days{};
    QLineEdit* m_from;
    QLineEdit* m_to;
    QLineEdit* m_down;
    QLineEdit* m_up;
};

// What the node does by itself (page 118): the shared folders watched for
// changes, the minutes between the readings where the system allows no
// watches (1 to 1440), and the minutes between fetching the registered
// nodes' lists for the wishes (0: never, 10 to 10080).
class CSettingDlgAuto : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kTemplate = 118;
    static constexpr int kIdWatch = 1043;
    static constexpr int kIdRescan = 1044;
    static constexpr int kIdWishRefresh = 1045;

    CSettingDlgAuto(bool watchShares, int rescanMinutes, int wishRefreshMinutes, QWidget* owner);

    // A minute count out of its range is refused ("1 から 1440 の整数を...").
    bool Exchange() override;
    bool WatchShares() const { return m_watchShares; }
    int RescanMinutes() const { return m_rescanMinutes; }
    int WishRefreshMinutes() const { return m_wishRefreshMinutes; }

private:
    bool m_watchShares;
    int m_rescanMinutes;
    int m_wishRefreshMinutes;
    QCheckBox* m_watch;
    QLineEdit* m_rescan;
    QLineEdit* m_wishRefresh;
};

class CSettingDlg : public CBaseDialog {
    Q_OBJECT
public:
    static constexpr int kTemplate = 113;
    static constexpr int kIdTree = 1012;
    static constexpr int kIdPageArea = 1013;

    // Edits `settings`, which must outlive the dialog; it changes only on OK.
    CSettingDlg(CSettingsActions::Values& settings, QWidget* owner = nullptr);
    ~CSettingDlg() override;

    QTreeWidget& Tree() { return *m_tree; }
    CBaseDialogList& Pages() { return m_pages; }
    CSettingDlgOutput* OutputPage() const { return m_output; }
    CSettingDlgLineNum* DownloadPage() const { return m_down; }
    CSettingDlgPort* PortPage() const { return m_port; }
    CSettingDlgLineNum* UploadPage() const { return m_up; }
    CSettingDlgLanguage* LanguagePage() const { return m_language; }
    CSettingDlgDesktop* DesktopPage() const { return m_desktop; }
    CSettingDlgCapSchedule* CapSchedulePage() const { return m_capSchedule; }
    CSettingDlgAuto* AutoPage() const { return m_auto; }
    // The window's language as stored ("", "ja" or "en"): what the language
    // page shows, and after OK what it chose. Set before the dialog opens.
    void SetLanguageChoice(const std::string& choice) { m_languageChoice = choice; }
    // What came of the gateway's port mapping, for the port page: set before
    // the dialog opens, and again while it is open as the mapping changes.
    void ShowPortMapping(const reach::MappingState& mapping);
    const std::string& LanguageChoice() const { return m_languageChoice; }
    // Where the port page's "リンクをコピー" gets this node's link; set
    // before the dialog opens.
    void SetOwnLinkSource(CSettingDlgPort::OwnLinkSource source) {
        m_linkSource = std::move(source);
    }
    // The window's desktop choices as stored: what the desktop page shows,
    // and after OK what it chose. Set before the dialog opens.
    void SetDesktopSettings(const DesktopSettings& settings) { m_desktopSettings = settings; }
    const DesktopSettings& DesktopChoices() const { return m_desktopSettings; }
    // The page shown now (null before the dialog is set up).
    CBaseDialog* VisiblePage() const;

    // OK: every page read and written into the settings, then the dialog ends
    // with OK.
    void accept() override;

protected:
    void OnInitDialog() override;
    // The tree's items and the four pages in the page area.
    virtual void BuildPages();

private:
    void OnSelectionChanged(QTreeWidgetItem* item);

    CSettingsActions::Values& m_settings;
    CBaseDialogList m_pages;
    QTreeWidget* m_tree;
    QWidget* m_pageArea;
    CSettingDlgOutput* m_output = nullptr;
    CSettingDlgLineNum* m_down = nullptr;
    CSettingDlgPort* m_port = nullptr;
    CSettingDlgLineNum* m_up = nullptr;
    CSettingDlgLanguage* m_language = nullptr;
    CSettingDlgDesktop* m_desktop = nullptr;
    CSettingDlgCapSchedule* m_capSchedule = nullptr;
    CSettingDlgAuto* m_auto = nullptr;
    std::string m_languageChoice;
    reach::MappingState m_mapping;
    DesktopSettings m_desktopSettings;
    CSettingDlgPort::OwnLinkSource m_linkSource;
};
