// druvel-bench-export: the insert export ("Zapis do pliku" of the keyboard's appearance) of the
// real main window with all 38 captions filled to their length, against ImageMagick's convert
// drawing the same 38 rectangles and texts on the same master and saving a BMP, in turns.
//
//     druvel-bench-export [--runs N] [--convert PROGRAM]
//
// The export is timed inside the program, from the handler's start to its end (a copy of the master
// drawn on in memory, the picture saved and synced, and the caption file). Its limit is 0.40 of
// ImageMagick's time. convert is timed from its start to its
// end, as one would run it: it starts, reads the master, draws, writes the BMP.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/report.h"
#include "editor/CaptionFile.h"
#include "editor/Unit3.h"
#include "platform/application.h"
#include "platform/text.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "druvel-bench-export: %s\n", what.c_str());
    std::exit(1);
}

// Captions as long as their boxes take, Polish letters among them.
const char* const FKeyCaptions[18] = {"MLEKO 3%", "CHLEB ŻY", "MASŁO 82", "SER ŻÓŁT", "JABŁKA", "KAWA 250",
                                      "HERBATA", "CUKIER 1", "MĄKA TOR", "1 SZTUKA", "CENA!", "KONIEC",
                                      "ZWROT", "RABAT 5%", "KARTA", "CZEK", "BON", "EURO"};
const char* const DigitCaptions[20] = {"PIWO", "WODA", "SOK", "JAJA", "BUŁK", "ŚMIE", "KEFI", "JOGU", "OLEJ", "RYŻ",
                                       "GOTÓ", "KART", "CZEK", "BON", "EURO", "FUNK", "ZWRO", "ANUL", "SUMA", "PLU"};

std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string Rgb(const QColor& c)
{
    return "'rgb(" + std::to_string(c.red()) + "," + std::to_string(c.green()) + "," + std::to_string(c.blue()) + ")'";
}

std::string FontFile(const QString& family)
{
    std::string cmd = "fc-match -f '%{file}' " + Quote(family.toStdString());
    std::string out;
    if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The export's drawing as ImageMagick's drawing primitives: the same places, colours, font size
// and texts, computed as the export computes them.
std::string DrawingFor(TForm3& form, const QImage& master)
{
    const int nominalWidth = int(form.iWkladka->width() * 1.223);
    const int nominalHeight = form.iWkladka->height();
    const double sx = double(master.width()) / nominalWidth;
    const double sy = double(master.height()) / nominalHeight;
    QFont font = form.Edit1->font();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ppi = screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
    const int pointsIn = font.pointSizeF() > 0 ? int(std::lround(font.pointSizeF())) : int(std::lround(double(font.pixelSize()) * 72 / ppi));
    const int pixels = std::max(1, int(std::lround(double(int(pointsIn * sy)) * ppi / 72)));
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    const std::string file = FontFile(QFontInfo(font).family());
    if (file.empty()) Fail("fc-match found no font file for the captions' font");

    const QColor ink = form.Edit1->palette().color(QPalette::Text);
    std::string mvg = "stroke none font " + Quote(file) + " font-size " + std::to_string(pixels) + "\n";
    for (const CaptionBoxInfo& info : CaptionBoxOrder) {
        plat::Edit* box = form.CaptionBox(info.Name);
        const std::string text = plat::ToQt(box->Text()).toStdString();
        const int x = int(box->x() * sx + 239), y = int(box->y() * sy);
        if (info.KeyIndex < 9) {
            const int x2 = int((box->x() + 46) * sx + 239), y2 = int((box->y() + 16) * sy);
            mvg += "fill " + Rgb(box->Color()) + " rectangle " + std::to_string(x) + "," + std::to_string(y) + " " +
                   std::to_string(x2 - 1) + "," + std::to_string(y2 - 1) + "\n";
        }
        mvg += "fill " + Rgb(ink) + " text-undercolor " + Rgb(box->Color()) + " text " + std::to_string(x) + "," +
               std::to_string(y + metrics.ascent()) + " " + Quote(text) + "\n";
    }
    return mvg;
}

double RunProcess(const std::vector<std::string>& args)
{
    auto t0 = Clock::now();
    pid_t pid = ::fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double s = bench::SecondsSince(t0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(args[0] + " failed (status " + std::to_string(status) + ")");
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = bench::EnvInt("BENCH_EXPORT_RUNS", 15);
    std::string convert = "convert";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--convert" && i + 1 < argc) convert = argv[++i];
        else {
            std::fprintf(stderr, "usage: druvel-bench-export [--runs N] [--convert PROGRAM]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    char folder[] = "/tmp/druvel-bench-export-XXXXXX";
    if (!::mkdtemp(folder) || ::chdir(folder) != 0) Fail("no working folder");
    // The window's single-instance lock meets no running copy of the program.
    ::setenv("XDG_RUNTIME_DIR", folder, 1);

    QApplication app(argc, argv);
    TForm3 form;
    if (form.CiaOnlyOne1->OtherInstanceFound()) Fail("the main window found another copy running");
    form.show();
    QApplication::processEvents();

    for (size_t i = 0; i < CaptionBoxOrder.size(); ++i) {
        const char* text = i < 18 ? FKeyCaptions[i] : DigitCaptions[i - 18];
        form.CaptionBox(CaptionBoxOrder[i].Name)->SetText(plat::Ansi(text));
    }
    const QImage& master = form.Image1->Picture();
    if (!master.save(QStringLiteral("master.bmp"), "BMP")) Fail("cannot save the master");
    std::printf("\nInsert export of 38 captions on the %dx%d print master, against ImageMagick (%s) drawing the "
                "same 38 rectangles and texts, %d runs each after one unmeasured run of each\n",
                master.width(), master.height(), convert.c_str(), runs);

    auto exportOnce = [&] {
        PrintPictureFile = "wkladka.bmp";  // the target without the file dialog, as printing names it
        auto t0 = Clock::now();
        form.BitBtn1Click(form.BitBtn1);
        const double s = bench::SecondsSince(t0);
        PrintPictureFile.clear();
        return s;
    };
    const std::string drawing = DrawingFor(form, master);
    const std::vector<std::string> magick{convert, "master.bmp", "-draw", drawing, "-alpha", "off", "magick.bmp"};
    const std::vector<std::string> magickCopy{convert, "master.bmp", "copy.bmp"};

    // The first export of a run also reads the print master, which the program reads only then.
    const double first = exportOnce() * 1000;
    RunProcess(magick);
    std::printf("  first export of the run (the master read as well): %.1f ms\n", first);
    std::vector<double> ours, theirs, copies;
    for (int r = 0; r < runs; ++r) {
        ours.push_back(exportOnce() * 1000);
        theirs.push_back(RunProcess(magick) * 1000);
        copies.push_back(RunProcess(magickCopy) * 1000);
        std::printf("  run %2d: export %7.1f ms   ImageMagick %7.1f ms (reading and writing alone %6.1f ms)\n", r + 1,
                    ours.back(), theirs.back(), copies.back());
        std::fflush(stdout);
    }
    QImage a(QStringLiteral("wkladka.bmp")), b(QStringLiteral("magick.bmp"));
    if (a.size() != master.size() || b.size() != master.size()) Fail("a picture of another size came out");
    const double o = bench::Median(ours), t = bench::Median(theirs), c = bench::Median(copies);
    std::printf("  median: export %.1f ms, ImageMagick %.1f ms (its reading and writing alone %.1f ms), export / "
                "ImageMagick %.3f\n",
                o, t, c, o / t);
    constexpr double ShareOfImageMagick = 0.40;
    char note[160];
    std::snprintf(note, sizeof note,
                  "limit: %.2f x ImageMagick's median %.1f ms (export / ImageMagick %.3f); its reading and writing "
                  "alone %.1f ms",
                  ShareOfImageMagick, t, o / t, c);
    bench::Result("insert export of 38 captions, median", o, ShareOfImageMagick * t, "ms", bench::Bound::AtMost, note);

    if (!std::getenv("BENCH_KEEP")) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
