/*
 * Paints a progress cell in three layers: the style's item background with the text taken out,
 * then a centred bar as long as the cell's percentage, then the percentage text on top. Fraction
 * turns the text into 0..1, BarRect turns that into a rectangle inside the cell, and paint feeds
 * both the text the model gives for the cell.
 */
#include "ui/CProgressDelegate.h"

#include "ui/CListCtrlBase.h"
#include "ui/ListColours.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

double CProgressDelegate::Fraction(const QString& percentText) {
    bool ok = false;
    // "  42.5 " gives 0.425, "150" clamps to 1 and "-3" to 0; "abc", "inf" or "nan" give 0, so the
    // clamp never sees NaN.
    const double percent = percentText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent))
        return 0.0;
    return std::clamp(percent / 100.0, 0.0, 1.0);
}

QRect CProgressDelegate::BarRect(const QRect& cell, const QString& percentText) {
    const QRect inner = cell.adjusted(1, 1, -1, -1);
    // A 102×18 cell has a 100×16 inner rect; at "37" the width is lround(100 × 0.37) = 37, the
    // height max(2, 16 / 3) = 5, and the top inner.top + (16 − 5) / 2 = inner.top + 5. Under 0.5
    // percent the width rounds to 0 and the rect is empty.
    const int width = static_cast<int>(std::lround(inner.width() * Fraction(percentText)));
    if (width <= 0 || inner.height() <= 0)
        return {};
    const int height = std::max(2, inner.height() / kBarHeightDivisor);
    const int top = inner.top() + (inner.height() - height) / 2;
    return QRect(inner.left(), top, width, height);
}

void CProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // The background (and selection) alone, then the bar, then the number.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    painter->save();
    const QRect bar = BarRect(opt.rect, text);
    if (!bar.isEmpty()) {
        // On the desktop's colours the bar stands out from the list's
        // background as a graphic needs to (3:1).
        QColor colour = kBarColor;
        const auto* list = qobject_cast<const CListCtrlBase*>(widget);
        if (list && list->HasDarkLook() && CListCtrlBase::DesktopColours())
            colour = ui::ReadableOn(kBarColor, opt.palette.color(QPalette::Base), 3.0);
        painter->fillRect(bar, colour);
    }
    const bool selected = opt.state & QStyle::State_Selected;
    // Selected rows take HighlightedText so the number stays readable on the selection colour.
    painter->setPen(
        opt.palette.color(QPalette::Normal, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    painter->drawText(opt.rect.adjusted(margin, 0, -margin, 0),
                      static_cast<int>(opt.displayAlignment), text);
    painter->restore();
}
