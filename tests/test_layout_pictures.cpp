// Pictures of a stored layout: a shown picture is read when the layout is applied, a hidden one
// (the print master) when it is first used, and either way the control ends up with the file's
// picture.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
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
