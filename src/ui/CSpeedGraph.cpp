/*
 * Draws the last stretch of download and upload speeds held by a CSpeedHistory as two lines, with
 * each nonzero cap as a dashed line of the same colour. SetCaps stores the caps (bytes per second,
 * negatives taken as 0) and repaints. SamplesChanged repaints only while the widget is visible.
 * paintEvent reads the history afresh each time: ScaleTop picks the height of the scale, then the
 * plot box, axis texts, both series and the legend are laid out from the font's metrics.
 */
#include "ui/CSpeedGraph.h"

#include "ui/CSpeedHistory.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr int kMargin = 8;

// 1, 2 or 5 times a power of ten, at least `value`.
int NiceCeiling(int value) {
    if (value <= 10)
        return 10;
    long long step = 1;
    while (step * 10 <= value)
        step *= 10;
    for (long long m : {1LL, 2LL, 5LL, 10LL}) {
        if (step * m >= value)
            return static_cast<int>(std::min<long long>(step * m, 2000000000LL));
    }
    return value;
}

} // namespace

CSpeedGraph::CSpeedGraph(const CSpeedHistory& history, QWidget* parent)
    : QWidget(parent), m_history(history) {
    setWindowTitle(tr("速度グラフ"));
    setMinimumSize(480, 240);
    setAutoFillBackground(true);
}

QColor CSpeedGraph::DownloadColor() {
    return QColor(0, 170, 0);
}

QColor CSpeedGraph::UploadColor() {
    return QColor(230, 120, 0);
}

QString CSpeedGraph::CapsLegend() const {
    return m_alternative ? tr("代替の上限") : tr("上限");
}

void CSpeedGraph::SetCaps(int downloadCap, int uploadCap, bool alternative) {
    m_alternative = alternative;
    m_downloadCap = std::max(downloadCap, 0);
    m_uploadCap = std::max(uploadCap, 0);
    update();
}

void CSpeedGraph::SamplesChanged() {
    if (isVisible())
        update();
}

int CSpeedGraph::ScaleTop() const {
    // Caps are in bytes per second and samples in kB/s, so caps are divided by 1000 to share the
    // scale. A cap of 120000 over a peak of 37 gives a top of 200, keeping the dashed line inside
    // the plot.
    const int caps = std::max(m_downloadCap, m_uploadCap) / 1000;
    return NiceCeiling(std::max({m_history.Peak(), caps, 1}));
}

void CSpeedGraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics = fontMetrics();
    const int top = ScaleTop();
    const QString topText = tr("%1 kB/s").arg(top);
    const int left = kMargin + metrics.horizontalAdvance(topText) + 4;
    // Room is kept for a text row above the plot (the top value and the legend) and one below (the
    // time labels).
    const QRect plot(left, kMargin + metrics.height() + 4, width() - left - kMargin,
                     height() - 2 * kMargin - 2 * metrics.height() - 8);
    // A window too small for a readable plot draws nothing.
    if (plot.width() < 10 || plot.height() < 10)
        return;

    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(plot);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(kMargin, plot.top() + metrics.ascent(), topText);
    painter.drawText(kMargin, plot.bottom(), QStringLiteral("0"));
    painter.drawText(plot.left(), plot.bottom() + metrics.height() + 2, tr("10分前"));
    const QString nowText = tr("現在");
    painter.drawText(plot.right() - metrics.horizontalAdvance(nowText),
                     plot.bottom() + metrics.height() + 2, nowText);

    auto yOf = [&](double kBs) { return plot.bottom() - kBs / top * plot.height(); };
    // kSeconds samples span the full width, so the width is split into kSeconds - 1 gaps.
    const double step = static_cast<double>(plot.width()) / (CSpeedHistory::kSeconds - 1);
    const auto& samples = m_history.Samples();
    // The newest sample stands at the right edge.
    const double x0 = plot.right() - step * static_cast<double>(samples.size() - 1);
    for (bool down : {true, false}) {
        QPainterPath path;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const QPointF point(x0 + step * static_cast<double>(i),
                                yOf(down ? samples[i].downKBs : samples[i].upKBs));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        painter.setPen(QPen(down ? DownloadColor() : UploadColor(), 2));
        painter.drawPath(path);
        const int cap = down ? m_downloadCap : m_uploadCap;
        if (cap > 0) {
            painter.setPen(QPen(down ? DownloadColor() : UploadColor(), 1, Qt::DashLine));
            // The same division by 1000 as in ScaleTop, so the line sits at the cap's kB/s height.
            const double y = yOf(cap / 1000.0);
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }

    // The legend above the plot.
    int x = plot.left();
    const int y = kMargin + metrics.ascent();
    for (bool down : {true, false}) {
        painter.fillRect(x, y - metrics.ascent() / 2 - 2, 14, 4,
                         down ? DownloadColor() : UploadColor());
        x += 18;
        const QString label = down ? tr("ダウンロード") : tr("アップロード");
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(x, y, label);
        x += metrics.horizontalAdvance(label) + 16;
    }
    // The dashed legend entry appears only when at least one cap is set.
    if (m_downloadCap > 0 || m_uploadCap > 0) {
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DashLine));
        painter.drawLine(x, y - metrics.ascent() / 2, x + 14, y - metrics.ascent() / 2);
        painter.drawText(x + 18, y, CapsLegend());
    }
}
