// druvel-bench-export: the insert export ("Zapis do pliku" of the keyboard's appearance) of the
// real main window with all 38 captions filled to their length, against ImageMagick's convert
// drawing the same 38 rectangles and texts on the same master and saving a BMP, in turns.
//
//     druvel-bench-export [--runs N] [--convert PROGRAM] [--long CHARACTERS]
//                         [--peer PROGRAM --peer-name NAME] [--callgrind]
//
// The exports run in a worker process of their own (this program with --worker), which starts
// nothing while it works: the benchmark's own process starts ImageMagick, whose forks would
// otherwise copy the window's memory under the timed exports. Each export is timed inside the
// worker, from the handler's start to its end (the master drawn on, the picture saved and synced,
// and the caption file), with the page faults it took. convert is timed from its start to its end,
// as one would run it: it starts, reads the master, draws, writes the BMP; and, beside it, reading
// and writing alone.
//
// ImageMagick draws in the face file that the export draws in and the texts that the export
// draws, the blanks that it appends included.
//
// --peer: another build's druvel-bench-export (of this same source, built against that build's
// program), whose worker exports in turns with this one's; its files must come out byte for byte
// the same. --long: the captions of the long-caption export (100,000 characters). --callgrind:
// also counts a warm export's instructions under valgrind, this build's and the peer's.
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QRawFont>
#include <QScreen>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/report.h"
#include "editor/CaptionFile.h"
#include "editor/Unit3.h"
#include "platform/application.h"
#include "platform/fonts.h"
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

std::string Output(const std::string& cmd)
{
    std::string out;
    if (std::FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// ---- The worker: the main window, exporting on command ---------------------------------------

// The font the export draws in: Edit1's, in the scalable face that stands in for a bitmap one,
// at the export's size (computed as the export computes it).
QFont ExportFont(TForm3& form, const QImage& master)
{
    const double sy = double(master.height()) / form.iWkladka->height();
    QFont font = plat::ScalableFont(form.Edit1->font());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int ppi = screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
    const int pointsIn = font.pointSizeF() > 0 ? int(std::lround(font.pointSizeF()))
                                               : int(std::lround(double(font.pixelSize()) * 72 / ppi));
    font.setPixelSize(std::max(1, int(std::lround(double(int(pointsIn * sy)) * ppi / 72))));
    return font;
}

// The file of the face that a font is drawn in: the face may be one the program loaded from its
// data (the stored faces of platform/fonts.cpp, from fonts-wine's folder), which fontconfig does
// not know. The candidate whose header table is the drawn face's is it.
std::string FaceFile(const QFont& font)
{
    const QRawFont drawn = QRawFont::fromFont(font);
    const QByteArray head = drawn.fontTable("head");
    if (head.isEmpty()) Fail("the export's face has no header table");
    std::vector<QString> candidates;
    for (const QString& name : QDir(QStringLiteral("/usr/share/wine/fonts")).entryList({QStringLiteral("*.ttf")}))
        candidates.push_back(QStringLiteral("/usr/share/wine/fonts/") + name);
    const std::string matched = Output("fc-match -f '%{file}' " + Quote(drawn.familyName().toStdString()));
    if (!matched.empty()) candidates.push_back(QString::fromStdString(matched));
    for (const QString& file : candidates) {
        const QRawFont face(file, 12);
        if (face.isValid() && face.familyName() == drawn.familyName() && face.fontTable("head") == head)
            return file.toStdString();
    }
    Fail("no font file holds the export's face " + drawn.familyName().toStdString());
}

// The export's drawing as ImageMagick's drawing primitives: the same places, colours, face file,
// size and texts (as the boxes hold them after an export), computed as the export computes them.
std::string DrawingFor(TForm3& form, const QImage& master, const std::string& faceFile)
{
    const int nominalWidth = int(form.iWkladka->width() * 1.223);
    const int nominalHeight = form.iWkladka->height();
    const double sx = double(master.width()) / nominalWidth;
    const double sy = double(master.height()) / nominalHeight;
    const QFont font = ExportFont(form, master);
    const QFontMetrics metrics(font);
    const QColor ink = form.Edit1->palette().color(QPalette::Text);
    std::string mvg = "stroke none font " + Quote(faceFile) + " font-size " + std::to_string(font.pixelSize()) + "\n";
    for (const CaptionBoxInfo& info : CaptionBoxOrder) {
        plat::Edit* box = form.CaptionBox(info.Name);
        const std::string text = plat::ToQt(box->Text()).toStdString();
        if (text.empty()) continue;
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

// The captions as the export leaves them, padded with blanks to their boxes' length; longer ones
// (length > 0) repeat that caption up to the length.
void SetCaptions(TForm3& form, size_t length)
{
    for (size_t i = 0; i < CaptionBoxOrder.size(); ++i) {
        const std::string padded = [&] {
            std::string s = plat::Ansi(i < 18 ? FKeyCaptions[i] : DigitCaptions[i - 18]);
            s.resize(std::max<size_t>(s.size(), CaptionBoxOrder[i].MaxLength), ' ');
            return s;
        }();
        std::string text = padded;
        while (text.size() < length) text += padded;
        if (length > 0) text.resize(length);
        form.CaptionBox(CaptionBoxOrder[i].Name)->SetText(text);
    }
}

long MinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Timed {
    double ms;
    long faults;
};

Timed ExportOnce(TForm3& form, const std::string& name)
{
    PrintPictureFile = name;  // the target without the file dialog, as printing names it
    const long faults = MinorFaults();
    const auto t0 = Clock::now();
    form.BitBtn1Click(form.BitBtn1);
    const double s = bench::SecondsSince(t0);
    const Timed timed{s * 1000, MinorFaults() - faults};
    PrintPictureFile.clear();
    return timed;
}

// The exports that valgrind counts: --toggle-collect names this function.
__attribute__((noinline)) void CountedExports(TForm3& form, int count, const std::string& name)
{
    for (int i = 0; i < count; ++i) {
        PrintPictureFile = name;
        form.BitBtn1Click(form.BitBtn1);
        PrintPictureFile.clear();
    }
}

// Commands, one a line on standard input, each answered with one line:
//   captions LENGTH   the captions (0: as long as their boxes take)   -> ok
//   export NAME       one export into NAME.bmp and NAME.bm0            -> milliseconds page-faults
//   captionfile NAME  the caption file alone into NAME.bm0             -> milliseconds page-faults
//   count N NAME      N exports, counted under valgrind                -> ok
//   describe          master.bmp and drawing.mvg for ImageMagick       -> ok FACE-FILE
//   quit
int Worker(int argc, char** argv, const char* folder)
{
    // Answers go through a descriptor of their own: whatever writes to standard output goes to
    // standard error instead.
    std::FILE* answers = ::fdopen(::dup(1), "w");
    ::dup2(2, 1);
    if (!answers || ::chdir(folder) != 0) Fail(std::string("worker: no folder ") + folder);
    // The window's single-instance lock meets no running copy of the program.
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TForm3 form;
    if (form.CiaOnlyOne1->OtherInstanceFound()) Fail("the main window found another copy running");
    form.show();
    QApplication::processEvents();

    auto answer = [&](const std::string& line) {
        std::fprintf(answers, "%s\n", line.c_str());
        std::fflush(answers);
    };
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, name;
        words >> command;
        try {
            if (command == "captions") {
                size_t length = 0;
                words >> length;
                SetCaptions(form, length);
                answer("ok");
            } else if (command == "export") {
                words >> name;
                const Timed t = ExportOnce(form, name + ".bmp");
                answer(std::to_string(t.ms) + " " + std::to_string(t.faults));
            } else if (command == "captionfile") {
                words >> name;
                // The export's last step alone: the boxes' texts into the caption file.
                const long faults = MinorFaults();
                const auto t0 = Clock::now();
                CaptionTexts texts;
                for (size_t i = 0; i < CaptionBoxCount; ++i) texts[i] = form.CaptionBox(CaptionBoxOrder[i].Name)->Text();
                WriteCaptionTexts(name + ".bm0", texts);
                const double ms = bench::SecondsSince(t0) * 1000;
                answer(std::to_string(ms) + " " + std::to_string(MinorFaults() - faults));
            } else if (command == "count") {
                int count = 1;
                words >> count >> name;
                CountedExports(form, count, name + ".bmp");
                answer("ok");
            } else if (command == "describe") {
                const QImage& master = form.Image1->Picture();
                if (!master.save(QStringLiteral("master.bmp"), "BMP")) Fail("cannot save the master");
                const std::string face = FaceFile(ExportFont(form, master));
                std::ofstream(std::string("drawing.mvg")) << DrawingFor(form, master, face);
                answer("ok " + face);
            } else if (command == "quit") {
                break;
            } else {
                answer("error: unknown command " + line);
            }
        } catch (const std::exception& e) {
            answer(std::string("error: ") + e.what());
        }
    }
    return 0;
}

// ---- The benchmark's own process -------------------------------------------------------------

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

class WorkerProcess {
public:
    WorkerProcess(const std::vector<std::string>& args, const std::string& folder) : folder_(folder)
    {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);  // a runtime folder's
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
        pid_ = ::fork();
        if (pid_ < 0) Fail("fork");
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            std::_Exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = ::fdopen(in[1], "w");
        from_ = ::fdopen(out[0], "r");
    }
    ~WorkerProcess() { Quit(); }

    std::string Ask(const std::string& command)
    {
        std::fprintf(to_, "%s\n", command.c_str());
        std::fflush(to_);
        char line[4096];
        if (!std::fgets(line, sizeof line, from_)) Fail("the worker in " + folder_ + " ended on: " + command);
        std::string answer(line);
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        if (answer.rfind("error", 0) == 0) Fail("worker in " + folder_ + ": " + answer);
        return answer;
    }
    Timed Export(const std::string& name, const char* command = "export")
    {
        Timed t{};
        std::istringstream(Ask(std::string(command) + " " + name)) >> t.ms >> t.faults;
        return t;
    }
    const std::string& Folder() const { return folder_; }
    void Quit()
    {
        if (pid_ <= 0) return;
        std::fprintf(to_, "quit\n");
        std::fclose(to_);
        std::fclose(from_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("the worker in " + folder_ + " failed");
    }

private:
    std::string folder_;
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

std::string ReadAll(const std::string& name)
{
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Instructions of one warm export: a worker under callgrind collects only inside CountedExports.
double InstructionsPerExport(const std::string& program, const std::string& folder)
{
    constexpr int Counted = 5;
    const std::string out = folder + "/callgrind.out";
    {
        WorkerProcess worker({"valgrind", "--tool=callgrind", "--collect-atstart=no",
                              "--toggle-collect=*CountedExports*", "--callgrind-out-file=" + out,
                              "--log-file=" + folder + "/valgrind.log", program,
                              "--worker", folder},
                             folder);
        worker.Ask("captions 0");
        worker.Export("cold");
        worker.Export("warm");
        worker.Ask("count " + std::to_string(Counted) + " counted");
    }
    std::ifstream f(out);
    for (std::string line; std::getline(f, line);)
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0)
            return std::atof(line.c_str() + line.find(':') + 1) / Counted;
    Fail("no instruction count in " + out);
}

struct Figures {
    std::vector<double> ms;
    std::vector<double> faults;
    void Add(const Timed& t)
    {
        ms.push_back(t.ms);
        faults.push_back(double(t.faults));
    }
};

double Mean(const std::vector<double>& v)
{
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

std::string Spread(const std::vector<double>& v)
{
    char s[64];
    std::snprintf(s, sizeof s, "%.1f-%.1f", *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--worker") return Worker(argc, argv, argv[2]);

    int runs = bench::EnvInt("BENCH_EXPORT_RUNS", 15);
    size_t longLength = 100000;
    std::string convert = "convert", peer, peerName = "the peer";
    bool callgrind = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--convert" && i + 1 < argc) convert = argv[++i];
        else if (a == "--long" && i + 1 < argc) longLength = size_t(std::max(1, std::atoi(argv[++i])));
        else if (a == "--peer" && i + 1 < argc) peer = argv[++i];
        else if (a == "--peer-name" && i + 1 < argc) peerName = argv[++i];
        else if (a == "--callgrind") callgrind = true;
        else {
            std::fprintf(stderr, "usage: druvel-bench-export [--runs N] [--convert PROGRAM] [--long CHARACTERS] "
                                 "[--peer PROGRAM --peer-name NAME] [--callgrind]\n");
            return 2;
        }
    }
    char folderName[] = "/tmp/druvel-bench-export-XXXXXX";
    if (!::mkdtemp(folderName)) Fail("no working folder");
    const std::string folder = folderName;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();

    // The long captions' exports in a process of their own: their memory is not the warm export's.
    WorkerProcess ours({self, "--worker", folder + "/ours"}, folder + "/ours");
    WorkerProcess lengthy({self, "--worker", folder + "/long"}, folder + "/long");
    std::unique_ptr<WorkerProcess> theirs;
    if (!peer.empty()) theirs = std::make_unique<WorkerProcess>(std::vector<std::string>{peer, "--worker", folder + "/peer"}, folder + "/peer");

    // The first export of a run also reads the print master, which the program reads only then.
    ours.Ask("captions 0");
    const Timed first = ours.Export("box");
    const std::string face = ours.Ask("describe").substr(3);
    if (theirs) {
        theirs->Ask("captions 0");
        theirs->Export("box");
    }
    const std::string master = folder + "/ours/master.bmp";
    const std::string drawing = ReadAll(folder + "/ours/drawing.mvg");
    const std::vector<std::string> magick{convert, master, "-draw", drawing, "-alpha", "off", folder + "/magick.bmp"};
    const std::vector<std::string> magickCopy{convert, master, folder + "/copy.bmp"};
    RunProcess(magick);
    RunProcess(magickCopy);
    lengthy.Ask("captions " + std::to_string(longLength));
    lengthy.Export("long");

    const QImage masterPicture(QString::fromStdString(master));
    std::printf("\nInsert export of 38 captions on the %dx%d print master (exports in a worker process of their own)%s, "
                "against ImageMagick (%s) drawing the same 38 rectangles and texts in the same face (%s), and the "
                "export of 38 captions of %zu characters; %d runs each, in turns, after one unmeasured run of each\n",
                masterPicture.width(), masterPicture.height(), theirs ? (", and " + peerName + "'s export").c_str() : "",
                convert.c_str(), face.c_str(), longLength, runs);
    std::printf("  first export of the run (the master read as well): %.1f ms, %ld page faults\n", first.ms, first.faults);

    Figures box, other, longer, boxFile, longFile;
    std::vector<double> whole, copies;
    for (int r = 0; r < runs; ++r) {
        box.Add(ours.Export("box"));
        if (theirs) other.Add(theirs->Export("box"));
        whole.push_back(RunProcess(magick) * 1000);
        copies.push_back(RunProcess(magickCopy) * 1000);
        longer.Add(lengthy.Export("long"));
        std::printf("  run %2d: export %6.1f ms (%4.0f faults)", r + 1, box.ms.back(), box.faults.back());
        if (theirs) std::printf("   %s %6.1f ms (%4.0f faults)", peerName.c_str(), other.ms.back(), other.faults.back());
        std::printf("   ImageMagick %6.1f ms (reading and writing alone %5.1f ms)   long captions %6.1f ms\n",
                    whole.back(), copies.back(), longer.ms.back());
        std::fflush(stdout);
    }
    // The caption files alone, after the exports, whose times their writing would disturb.
    for (int r = 0; r < runs; ++r) {
        boxFile.Add(ours.Export("file", "captionfile"));
        longFile.Add(lengthy.Export("file", "captionfile"));
    }
    QImage a(QString::fromStdString(folder + "/ours/box.bmp")), b(QString::fromStdString(folder + "/magick.bmp"));
    if (a.size() != masterPicture.size() || b.size() != masterPicture.size()) Fail("a picture of another size came out");
    const double o = bench::Median(box.ms), t = bench::Median(whole), c = bench::Median(copies);
    // The allocator's habits change within a run (a large block comes back to the heap after a few),
    // so the faults are averaged over the runs rather than taken at the median.
    const double faults = Mean(box.faults), l = bench::Median(longer.ms);
    std::printf("  median: export %.1f ms (spread %s), ImageMagick %.1f ms (spread %s; its reading and writing alone "
                "%.1f ms, so its drawing %.1f ms), long captions %.1f ms (spread %s)\n",
                o, Spread(box.ms).c_str(), t, Spread(whole).c_str(), c, t - c, l, Spread(longer.ms).c_str());

    constexpr double ShareOfImageMagick = 0.40;
    char note[256];
    std::snprintf(note, sizeof note,
                  "peer: ImageMagick's whole run %.1f ms (export / ImageMagick %.3f); its reading and writing alone "
                  "%.1f ms",
                  t, o / t, c);
    bench::Result("insert export of 38 captions, median", o, ShareOfImageMagick * t, "ms", bench::Bound::AtMost, note);

    double peerFaults = -1;
    if (theirs) {
        const double p = bench::Median(other.ms);
        peerFaults = Mean(other.faults);
        const bool same = ReadAll(folder + "/ours/box.bmp") == ReadAll(folder + "/peer/box.bmp") &&
                          ReadAll(folder + "/ours/box.bm0") == ReadAll(folder + "/peer/box.bm0");
        std::snprintf(note, sizeof note, "peer: %s %.1f ms (spread %s); the files %s", peerName.c_str(), p,
                      Spread(other.ms).c_str(), same ? "byte for byte the same" : "DIFFER");
        bench::Result("insert export against " + peerName + "'s, median", o, 0.5 * p, "ms", bench::Bound::AtMost, note);
        if (!same) Fail("the export's files differ from " + peerName + "'s");
    }
    constexpr double FaultsBefore = 76;  // a warm export of the program before it drew in memory
    if (peerFaults >= 0)
        std::snprintf(note, sizeof note, "peer: %s %.0f; most in one export %.0f", peerName.c_str(), peerFaults,
                      *std::max_element(box.faults.begin(), box.faults.end()));
    else
        std::snprintf(note, sizeof note, "peer: the export saving and reading back its picture, %.0f; most in one export %.0f",
                      FaultsBefore, *std::max_element(box.faults.begin(), box.faults.end()));
    bench::Result("insert export page faults, mean", faults, FaultsBefore, "", bench::Bound::AtMost, note);

    std::snprintf(note, sizeof note,
                  "peer: the box-length captions' export %.1f ms; %zu characters a caption; the caption file alone "
                  "%.1f ms (%.1f MB), box-length %.1f ms",
                  o, longLength, bench::Median(longFile.ms), 38.0 * double(longLength + 2) / 1e6,
                  bench::Median(boxFile.ms));
    bench::Result("insert export of 38 long captions, median", l, 1.5 * o, "ms", bench::Bound::AtMost, note);

    if (callgrind) {
        constexpr double MostInstructions = 12e6;
        const double mine = InstructionsPerExport(self, folder + "/callgrind-ours");
        if (theirs) {
            const double p = InstructionsPerExport(peer, folder + "/callgrind-peer");
            std::snprintf(note, sizeof note, "peer: %s %.2f M", peerName.c_str(), p / 1e6);
        } else {
            std::snprintf(note, sizeof note, "under callgrind");
        }
        bench::Result("insert export instructions, warm", mine / 1e6, MostInstructions / 1e6, "M",
                      bench::Bound::AtMost, note);
    }

    ours.Quit();
    lengthy.Quit();
    if (theirs) theirs->Quit();
    if (!std::getenv("BENCH_KEEP")) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    return 0;
}
