#pragma once
// Paints the "%" cell of a progress list: the item's own background (so the
// selection shows), a slim bar as long as the cell's percentage, and the
// number over it, as the list gives it.
#include <QColor>
#include <QStyledItemDelegate>

class CProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static inline const QColor kBarColor{0, 112, 0};
    // The bar's height as a part of the row's.
    static constexpr int kBarHeightDivisor = 3;
    // The narrowest cell whose bar shows the progress well enough to see.
    static constexpr int kMinimumWidth = 60;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The cell's percentage as a fraction from 0 to 1: its number over 100,
    // clamped; 0 when the text is not a number.
    static double Fraction(const QString& percentText);
    // Where the bar of a cell at `cell` with `percentText` is painted; empty
    // for 0 percent.
    static QRect BarRect(const QRect& cell, const QString& percentText);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
