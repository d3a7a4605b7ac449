/*
 * Tests OstrelMovie, an animation that shows one numbered frame image at a time and reports each
 * change through SIGNAL_frameChanged with the new index. Each test builds its own movie with no
 * parent and checks frames pixel for pixel against the built-in images through showsImage. The
 * tests cover finding the frame set under each form of its name, stepping by hand with
 * SLOT_transform, running on its own timer between SLOT_startAnimation and SLOT_stopAnimation, and
 * a name that has no images.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gmock/gmock.h>

#include "OstrelMovie.h"
#include "frame_images.h"
#include "support/qt/QtPrinters.h"

namespace {

// Cap for a single wait on a frame signal, far above the tenth of a second one tick should take,
// so a loaded machine does not fail the test.
const int kWaitMs = 2000;

// Takes the first argument of each recorded signal, the frame index, in the order emitted, so a
// whole run of frames is matched in one expectation.
QList<int> frameIndices(const QSignalSpy& spy)
{
    QList<int> indices;
    for (const QList<QVariant>& arguments : spy)
        indices.append(arguments.at(0).toInt());
    return indices;
}

}  // namespace

TEST(ostrel_movie_test, frames_are_found_by_name_in_any_of_its_forms)
{
    // The same ten frames are expected from a full .png path, the bare base name and a .gif path;
    // another animation has its own six; a name with no images gives 0. No movie is expected to
    // run on construction.
    const struct {
        QString name;
        int frames;
    } cases[] = {
        {":/resources/img/state_syncon_32.png", 10},
        {"state_syncon_32", 10},
        {":/resources/img/state_syncon_32.gif", 10},
        {":/resources/img/waiting/waiting.png", 6},
        {":/resources/img/no_such_animation.png", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        OstrelMovie movie(c.name, nullptr);
        EXPECT_EQ(movie.frameCount(), c.frames);
        EXPECT_FALSE(movie.isRunning());
    }
    OstrelMovie waiting(":/resources/img/waiting/waiting.png", nullptr);
    EXPECT_TRUE(showsImage(waiting.currentPixmap(), ":/resources/img/waiting/waiting_0.png"));
}

// A new movie shows frame 0; the first step shows frame 1, and after the
// last frame it starts over.
TEST(ostrel_movie_test, steps_run_through_every_frame_and_loop)
{
    OstrelMovie movie(":/resources/img/state_syncon_32.png", nullptr);
    ASSERT_TRUE(showsImage(movie.currentPixmap(), syncFrame(0)));
    QSignalSpy spy(&movie, SIGNAL(SIGNAL_frameChanged(int)));
    // Eleven steps over ten frames: step 9 gives (9 + 1) % 10 = 0, the wrap, and step 10 gives 1
    // again, which is why the spy list ends 0, 1.
    for (int step = 0; step < 11; ++step) {
        movie.SLOT_transform();
        const int expected = (step + 1) % 10;
        EXPECT_TRUE(showsImage(movie.currentPixmap(), syncFrame(expected))) << "step " << step;
    }
    EXPECT_THAT(frameIndices(spy), testing::ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1));
}

// Ten frames a second; a stop keeps the frame, and a restart goes on from it.
TEST(ostrel_movie_test, a_restart_goes_on_from_the_frame_where_the_movie_stopped)
{
    OstrelMovie movie(":/resources/img/state_syncon_32.png", nullptr);
    QSignalSpy spy(&movie, SIGNAL(SIGNAL_frameChanged(int)));
    QElapsedTimer clock;
    clock.start();
    movie.SLOT_startAnimation();
    // One wait can return after a single signal, so it repeats until three frames have come.
    while (spy.size() < 3)
        ASSERT_TRUE(spy.wait(kWaitMs));
    const qint64 threeFramesMs = clock.elapsed();
    movie.SLOT_stopAnimation();
    EXPECT_FALSE(movie.isRunning());
    // Three ticks at 100 ms make about 300 ms; the bounds of 250 and 2500 leave room for timer
    // jitter and slow machines.
    EXPECT_GE(threeFramesMs, 250);
    EXPECT_LT(threeFramesMs, 2500);
    EXPECT_TRUE(showsImage(movie.currentPixmap(), syncFrame(3)));

    movie.SLOT_startAnimation();
    // The next tick after the restart must be 4: going back to 0 or 1 would mean the restart reset
    // the movie.
    ASSERT_TRUE(spy.wait(kWaitMs));
    movie.SLOT_stopAnimation();
    EXPECT_THAT(frameIndices(spy), testing::ElementsAre(1, 2, 3, 4));
    EXPECT_TRUE(showsImage(movie.currentPixmap(), syncFrame(4)));
}

// Without images there is nothing to show, but the ticks still come.
TEST(ostrel_movie_test, a_movie_without_frames_still_ticks_with_frame_zero)
{
    OstrelMovie movie("no_such_animation", nullptr);
    EXPECT_TRUE(movie.currentPixmap().isNull());
    QSignalSpy spy(&movie, SIGNAL(SIGNAL_frameChanged(int)));
    movie.SLOT_startAnimation();
    while (spy.size() < 2)
        ASSERT_TRUE(spy.wait(kWaitMs));
    movie.SLOT_stopAnimation();
    // With no frames every tick is expected to carry index 0 and still no image.
    EXPECT_THAT(frameIndices(spy), testing::Each(0));
    EXPECT_TRUE(movie.currentPixmap().isNull());
}
