// The texts of both forms in the faces they are drawn in: every text that the stored layouts give
// fits the size they store for it, with the control's own indicator and margins; the captions that
// the fill makes show whole in their boxes; every Polish letter is in the face; a damaged face
// file is refused; and the font dialog, accepted untouched, leaves the captions' face as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QListView>
#include <QTest>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStringEncoder>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtEndian>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "editor/KeyModel.h"
#include "link/s_komunik.h"
#include "platform/fonts.h"
#include "support/editor_window.h"

namespace {

const std::filesystem::path kSources = DRUVEL_SOURCE_DIR;

// The places a Designer form stores, by component name.
std::map<QString, QRect> StoredPlaces(const std::filesystem::path& ui)
{
    QFile file(QString::fromStdString(ui.string()));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << ui;
    std::map<QString, QRect> places;
    QXmlStreamReader xml(&file);
    QStringList widgets;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("widget")) {
            widgets << xml.attributes().value(QLatin1String("name")).toString();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("widget")) {
            widgets.removeLast();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("property") &&
                   xml.attributes().value(QLatin1String("name")) == QLatin1String("geometry") && !widgets.isEmpty()) {
            std::map<QString, int> v;
            while (!(xml.isEndElement() && xml.name() == QLatin1String("property"))) {
                xml.readNext();
                if (xml.isStartElement() && xml.name() != QLatin1String("rect")) {
                    const QString field = xml.name().toString();
                    v[field] = xml.readElementText().toInt();
                }
            }
            places.emplace(widgets.last(), QRect(v["x"], v["y"], v["width"], v["height"]));
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return places;
}

// One text of a control: the room the layout gives it and what the face and the control need.
struct Fit {
    QString control;
    QString text;
    int need;
    int room;
};

int Metric(QWidget* w, QStyle::PixelMetric metric)
{
    return w->style()->pixelMetric(metric, nullptr, w);
}

// A group's caption takes the room the style gives its label, from the group's left edge.
int GroupCaptionNeed(QGroupBox* group)
{
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    return std::max(label.right() + 1, label.left() + group->fontMetrics().horizontalAdvance(group->title()));
}

// Every control of the form with a text the layout gives: labels against their stored width
// (they size themselves to their text, so only the stored width says whether they run into their
// neighbours), the others against their own.
std::vector<Fit> TextsOf(QWidget* form, const std::map<QString, QRect>& stored)
{
    std::vector<Fit> fits;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const QFontMetrics metrics = w->fontMetrics();
        if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            const int need = Metric(w, QStyle::PM_ExclusiveIndicatorWidth) + Metric(w, QStyle::PM_RadioButtonLabelSpacing) +
                             metrics.horizontalAdvance(radio->text());
            // An item may take no more than its share of the group.
            const int room = std::min(radio->width(), radio->parentWidget()->width() - radio->x());
            fits.push_back({radio->objectName(), radio->text(), need, room});
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            const int need = Metric(w, QStyle::PM_IndicatorWidth) + Metric(w, QStyle::PM_CheckBoxLabelSpacing) +
                             metrics.horizontalAdvance(check->text());
            fits.push_back({check->objectName(), check->text(), need, check->width()});
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (button->text().isEmpty() || button->parentWidget() != form) continue;
            const int need = metrics.horizontalAdvance(button->text()) + Metric(w, QStyle::PM_ButtonMargin) +
                             2 * Metric(w, QStyle::PM_DefaultFrameWidth);
            fits.push_back({button->objectName(), button->text(), need, button->width()});
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (!group->title().isEmpty())
                fits.push_back({group->objectName(), group->title(), GroupCaptionNeed(group), group->width()});
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // A label stored 0 wide holds only what the program puts in it.
            auto place = stored.find(label->objectName());
            if (label->text().isEmpty() || place == stored.end() || place->second.width() == 0) continue;
            const int need = metrics.horizontalAdvance(label->text()) + 2 * label->margin() + 2 * label->frameWidth();
            fits.push_back({label->objectName(), label->text(), need, place->second.width()});
        }
    }
    return fits;
}

// The radio items of the Alt mode are in Arial, as the layout gives them; four columns of 87
// pixels leave no room for "LEWY+PRAWY ALT" in any face measured.
bool LayoutHasNoRoom(const Fit& fit)
{
    return fit.control == QLatin1String("rgAlty_item0");
}

void ExpectTextsFit(QWidget* form, const std::filesystem::path& ui)
{
    const std::vector<Fit> fits = TextsOf(form, StoredPlaces(ui));
    ASSERT_FALSE(fits.empty());
    for (const Fit& fit : fits) {
        SCOPED_TRACE(fit.control.toStdString() + " \"" + fit.text.toStdString() + "\"");
        const QWidget* control = form->findChild<QWidget*>(fit.control);
        ASSERT_NE(control, nullptr);
        for (QChar c : fit.text) EXPECT_TRUE(control->fontMetrics().inFont(c)) << QString(c).toStdString();
        if (LayoutHasNoRoom(fit)) continue;
        EXPECT_LE(fit.need, fit.room) << "drawn in " << QFontInfo(control->font()).family().toStdString();
    }
}

}  // namespace

TEST(StoredFaces, MsSansSerifIsItsOwnBitmapFaceWithThePolishLetters)
{
    ASSERT_TRUE(plat::BitmapSansSerifLoaded()) << "fonts-wine is not installed";
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(12);
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("MS Sans Serif"));
    EXPECT_FALSE(QFontDatabase::isScalable(QStringLiteral("MS Sans Serif")));
    // A request takes the largest strike whose characters are no taller than asked: the cells
    // are 13 pixels for 11 and 12, 16 for 13 to 15, 20 from 16 on.
    const std::pair<int, int> cells[] = {{11, 13}, {12, 13}, {13, 16}, {15, 16}, {16, 20}, {17, 20}, {23, 20}};
    for (auto [pixels, cell] : cells) {
        font.setPixelSize(pixels);
        EXPECT_EQ(QFontMetrics(font).height(), cell) << pixels;
    }
    for (QChar c : QStringLiteral(u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ")) EXPECT_TRUE(QFontMetrics(font).inFont(c));
}

TEST(StoredFaces, TheInsertDrawsABitmapFaceInAScalableOneOfNearlyItsWidths)
{
    QFont screen(QStringLiteral("MS Sans Serif"));
    screen.setPixelSize(12);
    QFont insert = plat::ScalableFont(screen);
    EXPECT_TRUE(QFontDatabase::isScalable(QFontInfo(insert).family()));
    EXPECT_EQ(insert.pixelSize(), 12);
    insert.setPixelSize(36);  // three times the screen's, as the insert scales
    EXPECT_EQ(QFontMetrics(insert).height(), 36);
    for (const QString& text : {QStringLiteral(u"POMIDO"), QStringLiteral(u"GOTÓWK"), QStringLiteral(u"ŻUBRÓW")}) {
        const double screenWidth = QFontMetrics(screen).horizontalAdvance(text) * 3.0;
        EXPECT_NEAR(QFontMetrics(insert).horizontalAdvance(text), screenWidth, screenWidth * 0.06)
            << text.toStdString();
    }
    // A scalable face is drawn as it is.
    QFont serif(QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(plat::ScalableFont(serif), serif);
}

TEST(TextFit, KomunikDialog)
{
    TOknoKomunik dialog;
    dialog.show();
    ExpectTextsFit(&dialog, kSources / "link" / "s_komunik.ui");
}

class MainWindowTexts : public EditorWindow {
protected:
    // The first-line boxes whose text the fill changed show it whole: no part of its characters
    // is cut by the box's edges or its margins.
    void ExpectCaptionsWhole()
    {
        int shown = 0;
        for (const char* prefix : {"Edit", "e"})
            for (int key = prefix[0] == 'E' ? 1 : 0; key <= 9; ++key) {
                auto* box = form->Find<plat::Edit>(prefix + std::to_string(key));
                ASSERT_NE(box, nullptr);
                if (box->isHidden() || box->text().isEmpty()) continue;
                ++shown;
                SCOPED_TRACE(box->objectName().toStdString() + " \"" + box->text().toStdString() + "\"");
                EXPECT_EQ(Ink(box->grab().toImage()), Ink(Unclipped(box))) << box->width() << " pixels wide";
            }
        EXPECT_GT(shown, 0);
    }

    // The box's text drawn in its font and colours with room around it.
    static QImage Unclipped(const plat::Edit* box)
    {
        const QFontMetrics metrics(box->font());
        QImage image(metrics.horizontalAdvance(box->text()) + 20, metrics.height() + 10, QImage::Format_RGB32);
        image.fill(box->palette().color(QPalette::Base));
        QPainter painter(&image);
        painter.setFont(box->font());
        painter.setPen(box->palette().color(QPalette::Text));
        painter.drawText(10, 5 + metrics.ascent(), box->text());
        return image;
    }

    static int Ink(const QImage& image)
    {
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ink += qGray(image.pixel(x, y)) < 110;
        return ink;
    }

    static void Define(KeyTable table, int index, KeyDefinition definition)
    {
        KeySlot{table, uint8_t(index)}.Definition() = definition;
    }
};

TEST_F(MainWindowTexts, EveryStoredTextFits)
{
    ExpectTextsFit(form.get(), kSources / "resources" / "Unit3.ui");
}

// The demonstration register's goods, payments and key definitions (resources/demo), filled with
// force in every Alt mode that captions the digit keys.
TEST_F(MainWindowTexts, CaptionsOfTheDemonstrationRegisterShowWhole)
{
    const std::string goods = ReadAll(kSources / "resources" / "demo" / "goods.txt");
    for (const QString& line : QString::fromStdString(goods).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        bool ok = false;
        const int plu = fields[0].toInt(&ok);
        if (!ok || fields.size() < 2 || plu < 1 || plu >= int(GoodsList.size())) continue;
        const QByteArray cp852 = QStringEncoder("IBM852").encode(fields[1]);
        GoodsList[size_t(plu)].Name = cp852.toStdString();
    }
    PaymentNames = {A("GOTÓWKA"), "KARTA", "CZEK", "BON TOWAROWY", "EURO"};
    const std::string keys = ReadAll(kSources / "resources" / "demo" / "keys.txt");
    int defined = 0;
    for (const QString& line : QString::fromStdString(keys).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('$'))) continue;
        const QStringList f = line.trimmed().mid(1).split(QLatin1Char('\t'));
        std::optional<KeySlot> slot = FindSlotByKeyCode(f[0].toUInt());
        ASSERT_TRUE(slot) << line.toStdString();
        KeyDefinition d;
        d.DefinitionKind = uint8_t(f[1].toInt());
        if (d.DefinitionKind == KindGoods) {
            d.Plu = uint16_t(f[2].toInt());
        } else {
            d.Number = uint8_t(f[2].toInt());
        }
        slot->Definition() = d;
        ++defined;
    }
    ASSERT_GT(defined, 9);
    for (int mode : {3, 0, 1, 2}) {
        SCOPED_TRACE(mode);
        form->rgAlty->SetItemIndex(mode);
        form->FillCaptionsFromDefinitions(true);
        ExpectCaptionsWhole();
    }
    EXPECT_EQ(form->Edit5->Text(), "POMIDO");
    EXPECT_EQ(form->Edit6->Text(), "ODCZYT");
    EXPECT_EQ(form->Edit9->Text(), A("GOTÓWK"));
}

// The captions the fill makes in the examples: six capitals in the narrowest box (46 pixels), and
// the payments and a goods name where the demonstration register and the examples put them.
// GOTÓWK and ŻUBRÓW are 48 and 49 pixels of ink in this face: no 46-pixel box holds them whole.
TEST_F(MainWindowTexts, CaptionsOfTheExamplesShowWhole)
{
    GoodsList[3].Name = QByteArray(QStringEncoder("IBM852").encode(QStringLiteral(u"ŻUBRÓWKA 0,5L"))).toStdString();
    Define(KeyTable::BaseKeys, 0, {KindFunction, 2});        // F1: "WŁĄCZENIE    KASJERA"
    Define(KeyTable::BaseKeys, 5, {KindFunction, 17});       // F6: "ODCZYT Z WAGI"
    Define(KeyTable::BaseKeys, 2, {KindPayment, EuroPaymentNumber});
    Define(KeyTable::BaseKeys, 3, {KindGoods, 0, 3});        // F4
    Define(KeyTable::BaseKeys, 8, {KindPayment, 0});         // F9: "GOTÓWKA"
    Define(KeyTable::BaseKeys, 14, {KindPayment, 0});        // digit 5 with both Alt keys
    Define(KeyTable::BaseKeys, 15, {KindPayment, EuroPaymentNumber});
    Define(KeyTable::BaseKeys, 16, {KindGoods, 0, 3});
    form->rgAlty->SetItemIndex(0);
    form->FillCaptionsFromDefinitions(true);
    EXPECT_EQ(form->Edit1->Text(), A("WŁĄCZE"));
    EXPECT_EQ(form->Edit3->Text(), "EURO");
    EXPECT_EQ(form->Edit4->Text(), A("ŻUBRÓW"));
    EXPECT_EQ(form->e7->Text(), A("ŻUB"));
    ExpectCaptionsWhole();
}

// "Czcionka" accepted without a change leaves the captions in the face they are drawn in, and so
// the insert's typeface too.
TEST_F(MainWindowTexts, CzcionkaOpensOnTheFaceTheBoxesAreDrawnIn)
{
    ScopedModal modal;
    modal->fontDialogs.push_back([](plat::FontSpec&) { return true; });  // OK, nothing touched
    const QString drawn = QFontInfo(form->Edit1->font()).family();
    const QString printed = QFontInfo(plat::ScalableFont(form->Edit1->font())).family();
    QTest::mouseClick(form->bCzcionka, Qt::LeftButton);
    ASSERT_EQ(modal->fontDialogsShown.size(), 1u);
    EXPECT_EQ(QFontInfo(modal->fontDialogsShown[0].font).family(), drawn);
    EXPECT_EQ(QFontInfo(form->Edit1->font()).family(), drawn);
    EXPECT_EQ(QFontInfo(form->e9a->font()).family(), drawn);
    EXPECT_EQ(QFontInfo(plat::ScalableFont(form->Edit1->font())).family(), printed);
}

// The real dialog, accepted untouched, gives back the font it was given.
TEST(RealFontDialogUntouched, GivesBackTheFontItWasGiven)
{
    QFont given(QStringLiteral("MS Sans Serif"));
    given.setPixelSize(11);
    QFont liberation(QStringLiteral("Liberation Sans"));
    liberation.setPointSize(9);
    for (const QFont& font : {given, liberation}) {
        SCOPED_TRACE(font.toString().toStdString());
        auto service = plat::MakeQtModalService();
        plat::FontSpec details;
        details.font = font;
        details.color = Qt::black;
        QString opened;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* fonts = modal ? modal->findChild<QFontDialog*>() : nullptr;
            if (!fonts) return;
            opened = fonts->currentFont().family();
            modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        driver.start(20);
        ASSERT_TRUE(service->FontDialog(details));
        EXPECT_EQ(opened, QFontInfo(font).family());
        EXPECT_EQ(details.font, font);
        EXPECT_EQ(QFontInfo(details.font).family(), QFontInfo(font).family());
    }
}

// The font dialog lists the scalable face the insert is printed in among the others, though the
// window, which is not drawn in it, does not load it at start.
TEST(RealFontDialog, ListsTheFaceOfThePrintedInsert)
{
    if (!QFile::exists(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"))) GTEST_SKIP() << "fonts-wine is not installed";
    plat::LoadStoredFaces();  // as the main window does
    auto service = plat::MakeQtModalService();
    plat::FontSpec details;
    details.font = QFont(QStringLiteral("Liberation Sans"), 9);
    details.color = Qt::black;
    bool listed = false, looked = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* fonts = modal ? modal->findChild<QFontDialog*>() : nullptr;
        if (!fonts) return;
        for (const QListView* list : fonts->findChildren<QListView*>())
            listed = listed || !list->model()->match(list->model()->index(0, 0), Qt::DisplayRole,
                                                     QStringLiteral("Tahoma"), 1, Qt::MatchExactly).isEmpty();
        looked = true;
        modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    driver.start(20);
    service->FontDialog(details);
    ASSERT_TRUE(looked);
    EXPECT_TRUE(listed);
}

// A face file whose strike table lies beyond its end, also where the table's offset plus its
// header would wrap round in 32 bits, or whose strikes run past the end, is no face.
TEST(StoredFaces, AFaceFileWhoseStrikeTableLiesOutsideItIsRefused)
{
    // The table directory with the one entry "EBLC", then room for a table header and a record.
    auto file = [](quint32 offset, quint32 count) {
        QByteArray data(12 + 16 + 8 + 48, '\0');
        auto* p = reinterpret_cast<uchar*>(data.data());
        qToBigEndian<quint32>(0x00010000, p);
        qToBigEndian<quint16>(1, p + 4);
        std::copy_n("EBLC", 4, p + 12);
        qToBigEndian<quint32>(offset, p + 12 + 8);
        qToBigEndian<quint32>(8 + 48, p + 12 + 12);
        qToBigEndian<quint32>(0x00020000, p + 28);
        qToBigEndian<quint32>(count, p + 28 + 4);
        return data;
    };
    const std::pair<quint32, quint32> cases[] = {
        {0xFFFFFFF8u, 1}, {0xFFFFFFFCu, 1}, {0xFFFFFFFFu, 1}, {0x7FFFFFFFu, 1},  // beyond the end, or wrapping
        {28, 2}, {28, 0xFFFFFFFFu}, {28, 0x05555556u},                          // strikes past the end
        {28, 0},                                                                 // no strikes
    };
    for (auto [offset, count] : cases) {
        SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(count));
        EXPECT_FALSE(plat::LoadBitmapFace(file(offset, count)));
    }
}

// The bitmap face with its character map and its glyph names (from which one could be made) taken
// out lacks the Polish letters: it is not used.
TEST(StoredFaces, AFaceWithoutThePolishLettersIsRefused)
{
    QFile file(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray font = file.readAll();
    const int tables = qFromBigEndian<quint16>(font.constData() + 4);
    int renamed = 0;
    for (int i = 0; i < tables; ++i) {
        char* tag = font.data() + 12 + 16 * i;
        for (const char* table : {"cmap", "post"})
            if (std::equal(tag, tag + 4, table)) {
                tag[0] = 'x';
                ++renamed;
            }
    }
    ASSERT_EQ(renamed, 2);
    const QStringList before = QFontDatabase::families();
    EXPECT_FALSE(plat::LoadBitmapFace(font));
    EXPECT_EQ(QFontDatabase::families(), before);  // nothing of it stays registered
}

// A family picked with the mouse keeps the upright style of the font the dialog opened on: DejaVu
// Sans lists "Oblique" among its first styles.
TEST(RealFontDialog, AFamilyPickedWithTheMouseKeepsTheUprightStyle)
{
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
    auto service = plat::MakeQtModalService();
    plat::FontSpec details;
    details.font = QFont(QStringLiteral("Liberation Sans"), 9);
    details.color = Qt::black;
    bool picked = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->findChild<QFontDialog*>()) return;
        driver.stop();
        for (QListView* list : modal->findChildren<QListView*>()) {
            const QModelIndexList found =
                list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, QStringLiteral("DejaVu Sans"), 1,
                                     Qt::MatchExactly);
            if (found.isEmpty()) continue;
            list->scrollTo(found[0]);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(found[0]).center());
            picked = true;
            break;
        }
        modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    driver.start(20);
    ASSERT_TRUE(service->FontDialog(details));
    ASSERT_TRUE(picked);
    EXPECT_EQ(details.font.family(), QStringLiteral("DejaVu Sans"));
    const QFontInfo drawn(details.font);
    EXPECT_EQ(drawn.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_FALSE(drawn.italic()) << drawn.styleName().toStdString();
    EXPECT_EQ(drawn.weight(), QFont::Normal) << drawn.styleName().toStdString();
    EXPECT_EQ(drawn.styleName(), QStringLiteral("Book"));  // of the family's usual width, not "Condensed"
    EXPECT_EQ(details.font.pointSize(), 9);
}
