/*
 * Loads numbered frames into a list, shows them in a label and steps through them on a lazily made
 * timer, emitting each new index.
 */
#include "OstrelMovie.h"

#include <QLabel>
#include <QTimer>

#include "Logger.h"

namespace {

const QString kImageFolder = QStringLiteral(":/resources/img/");
const int kFrameIntervalMs = 100;

}  // namespace

OstrelMovie::OstrelMovie(const QString& name, QWidget* parent) : QObject(parent)
{
    // Frames are loaded before the label is made, so the label can take the first frame's pixmap
    // and size.
    loadFrames(baseName(name));
    _label = new QLabel(parent);
    _label->setAlignment(Qt::AlignCenter);
    if (!_frames.isEmpty()) {
        _label->setPixmap(_frames.first());
        _label->setFixedSize(_frames.first().size());
    }
}

OstrelMovie::~OstrelMovie()
{
    // The label is a child of the parent widget, not of this object. QPointer reads null if the
    // parent has already destroyed it, and deleting null does nothing.
    delete _label;
}

QString OstrelMovie::baseName(QString name)
{
    // Both ":/resources/img/state_syncon_32.png" and "state_syncon_32" become "state_syncon_32".
    return name.remove(kImageFolder).remove(QStringLiteral(".gif")).remove(QStringLiteral(".png"));
}

void OstrelMovie::loadFrames(const QString& base)
{
    // Counting stops at the first missing number, so frames after a gap are never loaded, and with
    // no "_0" image the list stays empty.
    for (int n = 0;; ++n) {
        const QPixmap frame(kImageFolder + base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".png"));
        if (frame.isNull())
            return;
        _frames.append(frame);
    }
}

QPixmap OstrelMovie::currentPixmap() const
{
    return _label ? _label->pixmap(Qt::ReturnByValue) : QPixmap();
}

bool OstrelMovie::isRunning() const
{
    return _timer && _timer->isActive();
}

void OstrelMovie::SLOT_startAnimation()
{
    runCustomAnim();
}

void OstrelMovie::runCustomAnim()
{
    // The timer is made once and reused, so stopping and starting again resumes from
    // _currentFrame.
    if (!_timer) {
        _timer = new QTimer(this);
        _timer->setInterval(kFrameIntervalMs);
        if (!connect(_timer, SIGNAL(timeout()), this, SLOT(SLOT_transform())))
            VantorLib::Logger::write(QStringLiteral(" ERROR: Could not connect the animation timer: the animation stands still."));
    }
    _timer->start();
}

void OstrelMovie::SLOT_stopAnimation()
{
    if (_timer)
        _timer->stop();
}

void OstrelMovie::SLOT_transform()
{
    // With 3 frames the index runs 0, 1, 2, 0. With none it stays 0, the label is left alone and
    // the signal still fires.
    _currentFrame = _currentFrame + 1 < _frames.size() ? _currentFrame + 1 : 0;
    if (_label && _currentFrame < _frames.size())
        _label->setPixmap(_frames.at(_currentFrame));
    emit SIGNAL_frameChanged(_currentFrame);
}

void OstrelMovie::hide()
{
    if (_label)
        _label->hide();
}

void OstrelMovie::show()
{
    if (_label)
        _label->show();
}
