#pragma once
// What the search page's tests share: fetched lists made without a peer, a
// page hosted as its half of the window hosts it, typing as a user (and an
// input method) does, and answers for the questions a page asks.
#include "app/CNodeActions.h"
#include "manage/CNode.h"
#include "net/CBaseSockOpe.h"
#include "net/CReceiveDownNodeSock.h"
#include "store/CCSVWriteHandle.h"
#include "support/EventLoopWait.h"
#include "support/TempFolder.h"
#include "ui/CListCtrlBase.h"
#include "ui/CResumeFileDlg.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace search_test {

// One fetched list from `host` (port `port`, nickname "peer") holding a row
// of `size` bytes for each name, loaded as a list reception delivers it.
inline CReceiveDownNodeSock* LoadList(CNode& node, const std::vector<std::string>& names,
                                      const std::string& host = "127.0.0.1",
                                      const std::string& port = "1",
                                      const std::string& size = "100") {
    static int serial = 0;
    CCSVWriteHandle rows;
    rows.push_back({"0"});
    for (const std::string& name : names)
        rows.push_back({name, size, "/share/" + name, "1197600000", port, "peer"});
    const std::string path = node.ProgramFolder() + "fetched-" + std::to_string(++serial);
    WriteBytes(path, rows.FormatRows());
    auto* receiver = new CReceiveDownNodeSock(node);
    receiver->SetPeerAddress(host, 1, "peer");
    node.theListReceiveList.Add(new CBaseSockOpe(nullptr, receiver));
    receiver->LoadListFile(path);
    WaitUntil([&] { return receiver->IsListLoaded(); });
    return receiver;
}

inline QString Cell(const CListCtrlBase& list, int row, int column, int role = Qt::DisplayRole) {
    return list.Model()->data(list.Model()->index(row, column), role).toString();
}

// Column 0 of every row, in list order.
inline QStringList Names(const CListCtrlBase& list) {
    QStringList names;
    for (int r = 0; r < list.GetItemCount(); ++r)
        names << Cell(list, r, 0);
    return names;
}

// Selects the rows whose column 0 is one of `names` (and only those).
inline void SelectNames(CListCtrlBase& list, const QStringList& names) {
    list.clearSelection();
    for (int r = 0; r < list.GetItemCount(); ++r) {
        if (names.contains(Cell(list, r, 0)))
            list.SelectItem(r);
    }
}

// Types `text` into `widget`: ASCII as key presses, anything else as an
// input method commits it.
inline void Type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(widget, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(widget, &commit);
        }
    }
}

// A page created as a child of a shown host widget, as a view does it.
template <class Page> struct HostedPage {
    explicit HostedPage(CNodeActions& actions) : page(new Page(actions, &host)) {
        page->CreateModeless(&host);
        host.resize(600, 400);
        page->setGeometry(0, 0, 600, 400);
        host.show();
    }
    QWidget host;
    Page* page;
};

// Acts on the next resume dialog once it is open (exec keeps it modal), then
// lets it go its way; `seen` counts the dialogs met.
class ResumeDialogAnswer {
public:
    explicit ResumeDialogAnswer(std::function<void(CResumeFileDlg&)> act) : m_act(std::move(act)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<CResumeFileDlg*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            ++seen;
            m_act(*dialog);
        });
        m_timer.start();
    }
    int seen = 0;

private:
    std::function<void(CResumeFileDlg&)> m_act;
    QTimer m_timer;
};

} // namespace search_test
