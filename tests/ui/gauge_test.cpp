#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <vector>

#include <pixelquarry/Failure.h>

#include "CGauge.h"

using pq::ui::TCGauge;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// What a folder run with N listed entries shows: the maximum N - 1, one step per entry, then
// one step back to 0.
TEST(GaugeTest, PercentagesThroughARun) {
    struct Row {
        int n;
        std::vector<int> percentages;
    };
    std::vector<int> hundredAndOne;
    for (int i = 1; i <= 100; ++i) hundredAndOne.push_back(i);
    hundredAndOne.push_back(100);
    const Row rows[] = {
        {2, {100, 100}},         {3, {50, 100, 100}},
        {4, {33, 66, 100, 100}}, {7, {16, 33, 50, 66, 83, 100, 100}},
        {101, hundredAndOne},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.n) + " entries");
        TCGauge gauge;
        gauge.SetMaxValue(row.n - 1);
        EXPECT_EQ(gauge.PercentDone(), 0);
        std::vector<int> seen;
        for (int entry = 0; entry < row.n; ++entry) {
            gauge.AddProgress(1);
            seen.push_back(gauge.PercentDone());
        }
        EXPECT_EQ(seen, row.percentages);
        EXPECT_EQ(gauge.Progress(), row.n - 1) << "the last step is absorbed by the maximum";
        gauge.AddProgress(-(row.n - 1));
        EXPECT_EQ(gauge.Progress(), 0);
        EXPECT_EQ(gauge.PercentDone(), 0);
    }
}

TEST(GaugeTest, ProgressStaysWithinTheRange) {
    TCGauge gauge;
    EXPECT_EQ(gauge.MinValue(), 0);
    EXPECT_EQ(gauge.MaxValue(), 100);
    gauge.AddProgress(-5);
    EXPECT_EQ(gauge.Progress(), 0);
    gauge.AddProgress(2147483647);
    gauge.AddProgress(2147483647);
    EXPECT_EQ(gauge.Progress(), 100);
    gauge.SetMaxValue(40);
    EXPECT_EQ(gauge.Progress(), 40) << "a lower maximum lowers the progress";
    gauge.SetProgress(-3);
    EXPECT_EQ(gauge.Progress(), 0);
}

TEST(GaugeTest, RangeRefusals) {
    TCGauge gauge;
    gauge.SetMaxValue(10);
    try {
        gauge.SetMaxValue(-1);
        ADD_FAILURE() << "a maximum below the minimum was taken";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "Value must be between 1 and 2147483647");
    }
    EXPECT_EQ(gauge.MaxValue(), 10);
    try {
        gauge.SetMinValue(11);
        ADD_FAILURE() << "a minimum above the maximum was taken";
    } catch (const pq::Failure& failure) {
        EXPECT_STREQ(failure.what(), "Value must be between -2147483647 and 9");
    }
    EXPECT_EQ(gauge.MinValue(), 0);
    gauge.SetMaxValue(0);  // equal to the minimum is allowed
    EXPECT_EQ(gauge.PercentDone(), 0);
}

// The gauge paints during the call that changes it: AddProgress always, a plain change of the
// progress only when the percentage changes.
TEST(GaugeTest, PaintsDuringTheCall) {
    TCGauge gauge;
    gauge.resize(315, 30);
    gauge.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&gauge));
    PaintCounter paints(&gauge);
    gauge.SetMaxValue(1000);
    EXPECT_EQ(paints.count, 1);
    gauge.AddProgress(1);  // 0.1 %: the percentage stays 0
    EXPECT_EQ(paints.count, 2);
    gauge.AddProgress(0);
    EXPECT_EQ(paints.count, 3);
    gauge.SetProgress(2);  // still 0 %
    EXPECT_EQ(paints.count, 3);
    gauge.SetProgress(10);  // 1 %
    EXPECT_EQ(paints.count, 4);
}

// The bar fills from the left in black; the percentage is white over the filled part and black
// over the empty part; a one-pixel black border goes round it.
TEST(GaugeTest, BarAndText) {
    for (int percent : {0, 50, 100}) {
        SCOPED_TRACE(std::to_string(percent) + "%");
        TCGauge gauge;
        gauge.resize(315, 30);
        gauge.SetProgress(percent);
        // One sample per pixel of the layout, whatever the screen's scale.
        const QImage picture =
            gauge.grab()
                .toImage()
                .scaled(gauge.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(picture.size(), QSize(315, 30));
        EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 0));
        EXPECT_EQ(picture.pixel(314, 29), qRgb(0, 0, 0));

        const int inside = 313;
        const int filledEnd = 1 + inside * percent / 100;  // first empty column
        // Row 2 lies above the text: only bar colours there.
        for (int x = 1; x < 314; ++x) {
            const QRgb expected = x < filledEnd ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            ASSERT_EQ(picture.pixel(x, 2), expected) << "column " << x;
        }
        // Across the text's middle: some white text on the filled part, some dark text on the
        // empty part, whichever the bar reaches.
        int whiteOnFilled = 0;
        int darkOnEmpty = 0;
        for (int y = 8; y < 22; ++y) {
            for (int x = 1; x < 314; ++x) {
                const int grey = qGray(picture.pixel(x, y));
                if (x < filledEnd && grey > 128) ++whiteOnFilled;
                if (x >= filledEnd && grey < 128) ++darkOnEmpty;
            }
        }
        if (percent == 0) {
            EXPECT_GT(darkOnEmpty, 10);
            EXPECT_EQ(whiteOnFilled, 0);
        } else if (percent == 100) {
            EXPECT_GT(whiteOnFilled, 10);
            EXPECT_EQ(darkOnEmpty, 0);
        } else {
            EXPECT_GT(whiteOnFilled, 5) << "the 5 stands on the filled half";
            EXPECT_GT(darkOnEmpty, 5) << "the 0% stands on the empty half";
        }
    }
}

}  // namespace
