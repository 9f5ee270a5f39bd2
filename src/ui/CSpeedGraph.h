#pragma once
// A window with the node's total download and upload rates over the last ten
// minutes (CSpeedHistory), newest on the right, with the caps on the whole
// node drawn as dashed lines where they are set. It paints only when shown:
// the samples are taken by its owner whether it is open or not.
#include <QWidget>

class CSpeedHistory;

class CSpeedGraph : public QWidget {
    Q_OBJECT
public:
    explicit CSpeedGraph(const CSpeedHistory& history, QWidget* parent = nullptr);

    // The caps in bytes per second, 0 for none; `alternative` when they are
    // the alternative pair (the legend says so).
    void SetCaps(int downloadCap, int uploadCap, bool alternative = false);
    // The legend's word for the caps' dashed lines.
    QString CapsLegend() const;
    // A new sample came: repaint if shown.
    void SamplesChanged();
    // The top of the scale in kB/s: the peak of the samples and the caps,
    // rounded up to a step of 1, 2 or 5 times a power of ten.
    int ScaleTop() const;

    static QColor DownloadColor();
    static QColor UploadColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const CSpeedHistory& m_history;
    int m_downloadCap = 0;
    int m_uploadCap = 0;
    bool m_alternative = false;
};
