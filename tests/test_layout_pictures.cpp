// Pictures of a stored layout: a shown picture is read when the layout is applied, a hidden one
// (the print master) when it is first used, and either way the control ends up with the file's
// picture, a stretched one at the size it is drawn.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <string>

#include "platform/form.h"
#include "platform/layout.h"
#include "platform/widgets.h"
#include "support/helpers.h"

namespace {

QImage Filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// What drawing the whole picture stretched to a size gives.
QImage Stretched(const QImage& whole, QSize size)
{
    QImage drawn(size, QImage::Format_RGB32);
    {
        QPainter painter(&drawn);
        painter.drawImage(drawn.rect(), whole);
    }
    return drawn;
}

QImage Shown(plat::Image* image)
{
    return image->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class LayoutPictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        shown = new plat::Image(&form);
        shown->setObjectName("Shown");
        hidden = new plat::Image(&form);
        hidden->setObjectName("Hidden");
        hidden->setVisible(false);
        ASSERT_TRUE(Filled({40, 30}, Qt::red).save("shown.bmp"));
        ASSERT_TRUE(Filled({50, 20}, Qt::blue).save("hidden.bmp"));
        WriteAll("build.ini", "[pictures]\nShown=shown.bmp\nHidden=hidden.bmp\n");
    }

    TempFolder folder;
    plat::Form form;
    plat::Image* shown = nullptr;
    plat::Image* hidden = nullptr;
};

TEST_F(LayoutPictures, AHiddenPictureIsReadWhenFirstUsedAndAShownOneAtOnce)
{
    plat::ApplyBuildLayout(form, "build.ini");
    // What the files hold from now on shows when each was read.
    ASSERT_TRUE(Filled({40, 30}, Qt::green).save("shown.bmp"));
    ASSERT_TRUE(Filled({60, 10}, Qt::yellow).save("hidden.bmp"));

    EXPECT_EQ(shown->Picture().pixelColor(0, 0), QColor(Qt::red));
    ASSERT_EQ(hidden->Picture().size(), QSize(60, 10));
    EXPECT_EQ(hidden->Picture().pixelColor(59, 9), QColor(Qt::yellow));
    // Read once: the picture stays what it was when it was first used.
    ASSERT_TRUE(Filled({60, 10}, Qt::black).save("hidden.bmp"));
    EXPECT_EQ(hidden->Picture().pixelColor(0, 0), QColor(Qt::yellow));
}

TEST_F(LayoutPictures, APictureSetBeforeTheFirstUseReplacesTheFile)
{
    plat::ApplyBuildLayout(form, "build.ini");
    hidden->SetPicture(Filled({5, 5}, Qt::cyan));
    EXPECT_EQ(hidden->Picture().size(), QSize(5, 5));
    EXPECT_EQ(hidden->Picture().pixelColor(0, 0), QColor(Qt::cyan));
}

TEST_F(LayoutPictures, AHiddenPictureShownLaterIsPainted)
{
    plat::ApplyBuildLayout(form, "build.ini");
    hidden->SetStretch(true);
    hidden->setGeometry(0, 0, 50, 20);
    hidden->setVisible(true);
    QImage painted = hidden->grab().toImage();
    EXPECT_EQ(painted.pixelColor(25, 10), QColor(Qt::blue));
}

// A stretched picture is held as it is drawn, at the control's size; another size, or no more
// stretching, reads the file again, and a file gone since leaves the picture held.
TEST_F(LayoutPictures, AStretchedPictureIsHeldAsItIsDrawn)
{
    QImage gradient(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) gradient.setPixel(x, y, qRgb(x * 6, y * 8, 128));
    ASSERT_TRUE(gradient.save("shown.bmp"));
    shown->SetStretch(true);
    shown->setGeometry(0, 0, 20, 15);
    plat::ApplyBuildLayout(form, "build.ini");
    EXPECT_EQ(shown->Picture().size(), QSize(20, 15));
    EXPECT_EQ(Shown(shown), Stretched(gradient, {20, 15}));

    shown->resize(40, 30);
    EXPECT_EQ(Shown(shown), gradient);
    shown->SetStretch(false);
    shown->resize(10, 10);
    EXPECT_EQ(shown->Picture().size(), QSize(40, 30));

    shown->SetStretch(true);
    ASSERT_TRUE(QFile::remove("shown.bmp"));
    EXPECT_EQ(shown->Picture().size(), QSize(40, 30));
    EXPECT_EQ(Shown(shown), Stretched(gradient, {10, 10}));
}

// A stretched picture made beforehand at the size it is drawn, beside its file, is shown as it is,
// with its resolution; at another size, or when the made file is not whole, the file itself is
// read.
TEST_F(LayoutPictures, AShownPictureMadeBeforehandAtItsSizeIsTaken)
{
    ASSERT_EQ(plat::ShownPictureFile("shown.bmp"), "./shown-shown.rgb32");
    QImage made(20, 15, QImage::Format_RGB32);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) made.setPixel(x, y, qRgb(x * 12, y * 16, 7));
    made.setDotsPerMeterX(11811);
    made.setDotsPerMeterY(5000);
    ASSERT_TRUE(plat::SaveShownPicture(made, "shown-shown.rgb32"));
    shown->SetStretch(true);
    shown->setGeometry(0, 0, 20, 15);
    plat::ApplyBuildLayout(form, "build.ini");
    EXPECT_EQ(Shown(shown), made);
    EXPECT_EQ(shown->Picture().dotsPerMeterX(), 11811);
    EXPECT_EQ(shown->Picture().dotsPerMeterY(), 5000);

    shown->resize(10, 10);
    EXPECT_EQ(Shown(shown), Filled({10, 10}, Qt::red));

    const QByteArray whole = QByteArray::fromStdString(ReadAll("shown-shown.rgb32"));
    ASSERT_EQ(whole.size(), 24 + 20 * 15 * 4);
    QByteArray otherMark = whole;
    otherMark[0] = 'X';
    const std::pair<const char*, QByteArray> broken[] = {
        {"empty", {}},
        {"header only", whole.left(24)},
        {"a row short", whole.left(whole.size() - 20 * 4)},
        {"a byte more", whole + 'x'},
        {"another mark", otherMark},
    };
    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        WriteAll("shown-shown.rgb32", bytes.toStdString());
        EXPECT_TRUE(plat::ReadShownPicture("shown-shown.rgb32", {20, 15}).isNull());
        shown->SetPictureFile("shown.bmp");
        shown->resize(20, 15);
        EXPECT_EQ(Shown(shown).pixelColor(0, 0), QColor(Qt::red));
    }
}

TEST_F(LayoutPictures, AMissingPictureIsAFaultOfTheBuildEvenForAHiddenControl)
{
    WriteAll("build.ini", "[pictures]\nShown=shown.bmp\nHidden=nothing.bmp\n");
    EXPECT_THROW(plat::ApplyBuildLayout(form, "build.ini"), plat::LayoutError);
}

TEST_F(LayoutPictures, AHiddenPictureThatCannotBeReadGivesNoPicture)
{
    plat::ApplyBuildLayout(form, "build.ini");
    WriteAll("hidden.bmp", "not a picture");
    EXPECT_TRUE(hidden->Picture().isNull());
    hidden->setVisible(true);
    EXPECT_FALSE(hidden->grab().isNull());  // painting goes on without a picture
}

}  // namespace
