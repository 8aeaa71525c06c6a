// The numbers of a build layout's colours and places: blanks, tabs and commas part them, and a
// value that is not the right count of whole numbers is a fault of the build.
#include <gtest/gtest.h>

#include <QColor>
#include <QRect>
#include <optional>
#include <string>

#include "platform/form.h"
#include "platform/layout.h"
#include "platform/widgets.h"
#include "support/helpers.h"

namespace {

class LayoutValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        box = new plat::Edit(&form);
        box->setObjectName("Box");
        box->setGeometry(1, 1, 1, 1);
    }
    // The value as the build data gives it for the box; false when the layout is refused.
    bool Apply(const char* section, const std::string& value)
    {
        WriteAll("build.ini", std::string("[") + section + "]\nBox=" + value + "\n");
        try {
            plat::ApplyBuildLayout(form, "build.ini");
            return true;
        } catch (const plat::LayoutError&) {
            return false;
        }
    }

    TempFolder folder;
    plat::Form form;
    plat::Edit* box = nullptr;
};

TEST_F(LayoutValues, ColoursAreThreeWholeNumbers)
{
    const struct {
        const char* value;
        std::optional<QColor> colour;  // none: refused
    } cases[] = {
        {"200 199 197", QColor(200, 199, 197)},
        {"184   203 209", QColor(184, 203, 209)},
        {"1\t2\t3", QColor(1, 2, 3)},
        {"1,2,3", QColor(1, 2, 3)},
        {"1, 2 ,3", QColor(1, 2, 3)},
        {"1 2 3,", QColor(1, 2, 3)},
        {"+1 02 3", QColor(1, 2, 3)},
        {"0 0 0", QColor(0, 0, 0)},
        {"255 255 255", QColor(255, 255, 255)},
        {"", std::nullopt},
        {"1 2", std::nullopt},
        {"1 2 3 4", std::nullopt},
        {"1 2 x", std::nullopt},
        {"1 2 3x", std::nullopt},
        {"1.5 2 3", std::nullopt},
        {"1 - 2 3", std::nullopt},
        {"0x10 2 3", std::nullopt},
        {"1;2;3", std::nullopt},
        {"1 2 99999999999", std::nullopt},
        {"\xc2\xa0" "1 2 3", std::nullopt},  // a no-break space parts nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        box->SetColor(Qt::magenta);
        ASSERT_EQ(Apply("colours", c.value), c.colour.has_value());
        if (c.colour) {
            EXPECT_EQ(box->Color(), *c.colour);
        }
    }
}

TEST_F(LayoutValues, PlacesAreFourWholeNumbers)
{
    const struct {
        const char* value;
        std::optional<QRect> place;
    } cases[] = {
        {"10 20 30 40", QRect(10, 20, 30, 40)},
        {"10,20,30,40", QRect(10, 20, 30, 40)},
        {" -5 0 7 8 ", QRect(-5, 0, 7, 8)},
        {"10 20 30", std::nullopt},
        {"10 20 30 40 50", std::nullopt},
        {"1 2 three 4", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_EQ(Apply("geometry", c.value), c.place.has_value());
        if (c.place) {
            EXPECT_EQ(box->geometry(), *c.place);
        }
    }
}

// The build data names a control as the form finds it, without regard to letter case; a name
// that no control has is a fault of the build.
TEST_F(LayoutValues, ControlsAreNamedWithoutRegardToCase)
{
    for (const char* name : {"Box", "box", "BOX", "bOx"}) {
        SCOPED_TRACE(name);
        WriteAll("build.ini", std::string("[geometry]\n") + name + "=4 3 2 1\n");
        box->setGeometry(1, 1, 1, 1);
        plat::ApplyBuildLayout(form, "build.ini");
        EXPECT_EQ(box->geometry(), QRect(4, 3, 2, 1));
    }
    WriteAll("build.ini", "[geometry]\nBoxes=4 3 2 1\n");
    EXPECT_THROW(plat::ApplyBuildLayout(form, "build.ini"), plat::LayoutError);
}

}  // namespace
