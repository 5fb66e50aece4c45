#include "app/cli/StoryboardCommand.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "app/scene/Commands.h"
#include "app/cli/CheckCommand.h"
#include "app/cli/ContactSheet.h"
#include "app/scene/DialogueTextFit.h"
#include "app/scene/GameFolderArgument.h"
#include "app/cli/PictureQueue.h"
#include "app/scene/Preview.h"
#include "app/scene/SceneInputs.h"
#include "app/scene/ScriptCheck.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Executable.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {

// A message longer than this (a parser message quoting a long line) shows its beginning.
constexpr size_t kShownMessageBytes = 300;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

using Clock = std::chrono::steady_clock;

std::string EncodingName(ScriptEncoding encoding)
{
    switch (encoding) {
    case ScriptEncoding::ShiftJis: return "Shift-JIS";
    case ScriptEncoding::Utf8: return "UTF-8";
    case ScriptEncoding::Detect: break;
    }
    return "ASCII";
}

std::string PictureName(int64_t line)
{
    return Format("L%05" PRId64 ".png", line);
}

// The scenes a script will give when none of its lines fails: for the progress display only.
int64_t CountScenes(const std::string& script, ScriptEncoding encoding)
{
    FileStream stream(script, ShareRead);
    ScriptReader reader(stream, encoding);
    ScriptLine line;
    int64_t scenes = 0;
    bool pending = false;
    while (reader.Next(line)) {
        if (line.kind == ScriptLineKind::Background) {
            scenes += pending;
            pending = line.problem.empty();
        } else if (line.kind == ScriptLineKind::Dialogue) {
            scenes += line.problem.empty() || pending;
            pending = false;
        }
    }
    return scenes + pending;
}

class Storyboard {
public:
    Storyboard(const StoryboardRequest& request, std::ostream& messages, std::string folder)
        : request_(request), messages_(messages), folder_(std::move(folder)),
          scenario_(request.gameDir, request.executableFolder), maps_(request.gameDir, kScriptKeptMaps),
          sheet_(folder_ + "index.html", request.script),
          queue_(Workers(request.workers), Workers(request.workers))
    {
    }

    StoryboardResult Run(FileStream& script, Clock::time_point started)
    {
        if (request_.progress) total_ = CountScenes(request_.script, request_.encoding);
        ScriptReader reader(script, request_.encoding);
        ScriptLine line;
        while (reader.Next(line)) {
            // The checker's findings are the storyboard's: its error fails the line.
            LineCheck check = checker_.Check(line, reader.LineBytes(), reader.Encoding());
            const std::vector<std::string> warnings = WarningsOf(check);
            switch (line.kind) {
            case ScriptLineKind::Other: OnSkipped(line, check, warnings); break;
            case ScriptLineKind::Background: OnBackground(line, check); break;
            case ScriptLineKind::Dialogue: OnDialogue(line, check, warnings); break;
            }
            Warn(line.number, check);
            ShowProgress(false);
        }
        DrawPendingBackground();
        queue_.Finish();
        if (request_.progress) messages_ << "\r\033[K" << std::flush;

        result_.encoding = EncodingName(reader.Encoding());
        result_.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        sheet_.Finish({request_.script, result_.encoding, result_.scenes, result_.skipped, result_.failed,
                       result_.seconds, result_.warnings});
        return result_;
    }

private:
    static unsigned Workers(unsigned requested)
    {
        if (requested > 0) return requested;
        const unsigned cores = std::thread::hardware_concurrency();
        return cores > 0 ? cores : 1;
    }

    static std::vector<std::string> WarningsOf(const LineCheck& check)
    {
        std::vector<std::string> warnings;
        for (const ScriptFinding& finding : check.findings)
            if (finding.severity == FindingSeverity::Warning) warnings.push_back(finding.message);
        return warnings;
    }

    void OnSkipped(const ScriptLine& line, const LineCheck& check, const std::vector<std::string>& warnings)
    {
        ++result_.skipped;
        if (!warnings.empty()) sheet_.AddSkipped(line.number, check.text, warnings);
    }

    void OnBackground(const ScriptLine& line, LineCheck& check)
    {
        DrawPendingBackground();
        background_.reset();
        failedBackgroundLine_ = line.number;
        if (const ScriptFinding* error = check.Error()) return Fail(line.number, line.text, error->message);
        background_ = Background{std::move(*check.background), {line.number, line.text, ""}, true};
        failedBackgroundLine_ = 0;
    }

    void OnDialogue(const ScriptLine& line, const LineCheck& check, const std::vector<std::string>& warnings)
    {
        SheetScene scene;
        scene.warnings = warnings;
        PictureJob job{queue_.TakeSurface(kPreviewWidth, kPreviewHeight), folder_ + PictureName(line.number), "", ""};
        std::string message = check.Error() ? check.Error()->message : "";
        if (message.empty()) {
            const std::optional<std::string> failure = FailureOf([&] {
                Compose(job, &*check.dialogue, scene);
                scene.speaker = check.dialogue->name;
                scene.speech = check.dialogue->text;
            });
            if (failure) message = *failure;
        }
        if (!message.empty()) {
            DrawPendingBackground();
            return Fail(line.number, line.text, message, warnings);
        }
        scene.line = line.number;
        scene.hasDialogue = true;
        scene.dialogue = {line.number, line.text, job.dialogue};
        if (background_) background_->pending = false;
        Save(std::move(job), scene);
    }

    // Draws the current background under `dialogue` (or alone) into the job.
    void Compose(PictureJob& job, const DialogueStepInput* dialogue, SheetScene& scene)
    {
        PreviewCommands commands;
        ComposePreview(job.surface, background_ ? &background_->loaded.input : nullptr, dialogue, scenario_, commands);
        if (background_) {
            job.background = commands.background;
            scene.hasBackground = true;
            scene.background = background_->command;
            scene.background.rebuilt = commands.background;
        } else {
            scene.failedBackgroundLine = failedBackgroundLine_;
        }
        if (dialogue) job.dialogue = commands.dialogue;
    }

    void DrawPendingBackground()
    {
        if (!background_ || !background_->pending) return;
        background_->pending = false;
        const int64_t line = background_->command.line;
        SheetScene scene;
        PictureJob job{queue_.TakeSurface(kPreviewWidth, kPreviewHeight), folder_ + PictureName(line), "", ""};
        try {
            Compose(job, nullptr, scene);
        } catch (const Error& error) {
            return Fail(line, background_->command.written, error.what());
        }
        scene.line = line;
        Save(std::move(job), scene);
    }

    void Save(PictureJob job, SheetScene& scene)
    {
        scene.picture = PictureName(scene.line);
        queue_.Push(std::move(job));  // a folder that cannot be written ends the run here
        sheet_.AddScene(scene);
        ++result_.scenes;
    }

    void Fail(int64_t line, const std::string& text, const std::string& message,
              const std::vector<std::string>& warnings = {})
    {
        ++result_.failed;
        const std::string shown = Shortened(message, kShownMessageBytes);
        if (request_.progress) messages_ << "\r\033[K";
        messages_ << request_.script << ':' << line << ": " << shown << '\n';
        ShowProgress(true);
        sheet_.AddFailure(line, text, message, warnings);
    }

    // The line's warnings as compilers write them: SCRIPT:LINE:COLUMN: warning: message.
    void Warn(int64_t line, const LineCheck& check)
    {
        for (const ScriptFinding& finding : check.findings) {
            if (finding.severity != FindingSeverity::Warning) continue;
            ++result_.warnings;
            if (request_.progress) messages_ << "\r\033[K";
            messages_ << FindingLine(request_.script, line, finding) << '\n';
            ShowProgress(true);
        }
    }

    void ShowProgress(bool now)
    {
        if (!request_.progress) return;
        const Clock::time_point time = Clock::now();
        if (!now && time - lastProgress_ < kProgressInterval) return;
        lastProgress_ = time;
        messages_ << Format("\rpellomir storyboard: %" PRId64 " of %" PRId64 " scenes", queue_.Saved(), total_)
                  << std::flush;
    }

    struct Background {
        LoadedBackground loaded;
        SheetCommand command;
        bool pending;  // no scene drawn over it yet
    };

    const StoryboardRequest& request_;
    std::ostream& messages_;
    std::string folder_;  // ends in '/'
    Scenario scenario_;
    SceneMaps maps_;
    ScriptChecker checker_{maps_, scenario_, MeasureDialogueTextFit};
    ContactSheet sheet_;
    PictureQueue queue_;
    std::optional<Background> background_;
    int64_t failedBackgroundLine_ = 0;  // the background line that failed, while no other followed
    StoryboardResult result_;
    int64_t total_ = 0;
    Clock::time_point lastProgress_{};
};

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

StoryboardResult RunStoryboard(const StoryboardRequest& request, std::ostream& messages)
{
    const Clock::time_point started = Clock::now();
    FileStream script(request.script, ShareRead);
    StoryboardRequest normalised = request;
    normalised.gameDir = WithSlash(request.gameDir);
    if (!DirectoryExists(normalised.gameDir))
        throw Error(Format("the game folder %s does not exist", request.gameDir.c_str()));

    const std::string folder = WithSlash(request.outFolder.empty() ? "." : request.outFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!DirectoryExists(folder)) throw Error(Format("cannot create the folder %s", request.outFolder.c_str()));

    Storyboard storyboard(normalised, messages, folder);
    return storyboard.Run(script, started);
}

std::string StoryboardSummary(const StoryboardResult& result, const std::string& outFolder)
{
    return Counted(result.scenes, "scene") + ", " + Counted(result.skipped, "skipped line") + ", "
        + Counted(result.failed, "failed line")
        + Format(" in %.1f s: %s", result.seconds,
                 (WithSlash(outFolder.empty() ? "." : outFolder) + "index.html").c_str());
}

int RunStoryboardCommand(int argc, char** argv)
{
    // Drawing never needs a display; the offscreen platform still has the fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellomir"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOMIR_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Draws every scene of a script: one PNG per background or "
                                                    "dialogue line, and index.html to page through them."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("storyboard"), QStringLiteral("the command"));
    parser.addPositionalArgument(QStringLiteral("SCRIPT"), QStringLiteral("The script, Shift-JIS or UTF-8 text."));
    parser.addOptions({
        {QStringLiteral("game-dir"), QStringLiteral("The game folder (else the one the Wine registry names)."),
         QStringLiteral("DIR")},
        {QStringLiteral("out"), QStringLiteral("The folder for the pictures and index.html."),
         QStringLiteral("FOLDER")},
        {QStringLiteral("encoding"), QStringLiteral("The script's encoding, sjis or utf8 (detected when left out)."),
         QStringLiteral("ENCODING")},
    });
    parser.process(app);

    const auto usageError = [&](const std::string& message) {
        std::cerr << "pellomir storyboard: " << message << '\n' << parser.helpText().toStdString();
        return 2;
    };
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 2) return usageError("give one SCRIPT");
    StoryboardRequest request;
    request.script = arguments[1].toStdString();
    if (!parser.isSet(QStringLiteral("out"))) return usageError("--out is required");
    request.outFolder = parser.value(QStringLiteral("out")).toStdString();
    if (parser.isSet(QStringLiteral("encoding"))) {
        const QString encoding = parser.value(QStringLiteral("encoding")).toLower();
        if (encoding == QStringLiteral("sjis")) request.encoding = ScriptEncoding::ShiftJis;
        else if (encoding == QStringLiteral("utf8")) request.encoding = ScriptEncoding::Utf8;
        else return usageError("--encoding is sjis or utf8");
    }
    request.executableFolder = ExecutableFolder();
    request.progress = ::isatty(STDERR_FILENO) == 1;

    int status = 1;
    const std::optional<std::string> failure = FailureOf([&] {
        request.gameDir = CommandLineGameDir(parser);
        const StoryboardResult result = RunStoryboard(request, std::cerr);
        std::cerr << StoryboardSummary(result, request.outFolder) << '\n';
        status = result.failed > 0 ? 1 : 0;
    });
    if (failure) std::cerr << *failure << '\n';
    return status;
}

}  // namespace pellomir
