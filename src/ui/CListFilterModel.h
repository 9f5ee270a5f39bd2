#pragma once
// The quick filter of a list: the rows the view shows are those of the list's
// model (CListModel) whose filter key contains the typed text, both folded
// (ui/FilterFold.h), in the model's order. With no text every row shows.
//
// A new text is applied in one pass over the rows with one layout change, so
// that the view's selection keeps the rows that stay and drops those that go;
// rows the model adds, changes or removes later are filtered as they come.
#include <QSortFilterProxyModel>

#include <string>

class CListModel;

class CListFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CListFilterModel(CListModel& source, QObject* parent = nullptr);

    // The typed text (blanks around it do not count).
    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    bool IsActive() const { return !m_needle.empty(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    CListModel& m_source;
    QString m_text;
    std::string m_needle;
};
