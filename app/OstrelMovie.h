#pragma once
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

class QLabel;
class QTimer;
class QWidget;

// An animation of numbered still images from the built-in resources, ten
// frames a second. Made with ":/resources/img/state_syncon_32.png" (or just
// "state_syncon_32") it plays "state_syncon_32_0.png", "_1.png", ... up to
// the first number that has no image. Each frame is shown in a label of its
// own (a child of the given widget) and announced by SIGNAL_frameChanged,
// so that users copy it elsewhere (the tray icon, a sync window's label).
// A stopped movie keeps its frame and goes on from it when started again.
// GUI thread only.
class OstrelMovie : public QObject {
    Q_OBJECT
public:
    OstrelMovie(const QString& name, QWidget* parent);
    ~OstrelMovie() override;

    // The frame the label shows; null when there are no frames.
    QPixmap currentPixmap() const;
    int frameCount() const { return _frames.size(); }
    bool isRunning() const;

    void runCustomAnim();
    void hide();
    void show();

public slots:
    void SLOT_startAnimation();
    void SLOT_stopAnimation();
    // One step: the next frame (after the last, the first) becomes current.
    void SLOT_transform();

signals:
    void SIGNAL_frameChanged(int frameIndex);

private:
    static QString baseName(QString name);
    void loadFrames(const QString& base);

    QPointer<QLabel> _label;
    QList<QPixmap> _frames;
    QTimer* _timer = nullptr;
    int _currentFrame = 0;
};
