#pragma once
// The resume dialog ("ファイル指定"): the unfinished downloads in the cache
// folder whose path holds the filter text (the size of the file to fetch),
// each with the bytes it already has in complete blocks. The one chosen with
// OK is the cache file a new transfer continues, whatever its name.
#include "app/CNodeActions.h"
#include "ui/CBaseDialog.h"

#include <string>
#include <vector>

class CListCtrlEx;
class QPushButton;

class CResumeFileDlg : public CBaseDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 110;
    static constexpr int kIdList = 1004;

    explicit CResumeFileDlg(const CNodeActions& actions, QWidget* owner = nullptr);

    // The full path of the entry chosen with OK; empty when none was.
    virtual std::string GetSelectedPath() const;
    // Only cache files whose path holds `text` are listed (empty: all).
    virtual void SetFilter(const std::string& text) { m_filter = text; }

    CListCtrlEx& List() const { return *m_list; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

public slots:
    void accept() override;

protected:
    // Lists the candidates and selects the first; OK is disabled when there
    // is none.
    void OnInitDialog() override;

private:
    const CNodeActions& m_actions;
    std::vector<CSearchActions::ResumeCandidate> m_entries;
    int m_selected = -1;
    std::string m_filter;
    CListCtrlEx* m_list;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
