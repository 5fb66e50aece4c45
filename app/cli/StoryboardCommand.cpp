#include "app/cli/StoryboardCommand.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <filesystem>
#include <iostream>
#include <new>
#include <system_error>
#include <thread>

#include "app/scene/Commands.h"
#include "app/scene/ControlPictures.h"
#include "app/scene/PreviewPicture.h"
#include "app/cli/CheckCommand.h"
#include "app/cli/ContactSheet.h"
#include "app/scene/DialogueTextFit.h"
#include "app/scene/GameFolderArgument.h"
#include "app/cli/PictureQueue.h"
#include "app/cli/Subcommand.h"
#include "app/scene/Preview.h"
#include "app/scene/SceneInputs.h"
#include "app/scene/ScriptCheck.h"
#include "platform/Directory.h"
#include "platform/Error.h"
#include "platform/Executable.h"
#include "platform/FileError.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "scenario/Scenario.h"

namespace pellomir {

namespace {

// A message longer than this (a parser message quoting a long line) shows its beginning.
constexpr size_t kShownMessageBytes = 300;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

using Clock = std::chrono::steady_clock;

std::string PictureName(int64_t line)
{
    return Format("L%05" PRId64 ".png", line);
}

// The line a picture name of this program stands for ("L00012.png" -> 12), or 0 for any other
// name, "L12.png" and "L000012.png" among them.
int64_t PictureLine(const std::string& name)
{
    if (name.size() < 10 || name.size() > 22 || name.front() != 'L' || !name.ends_with(".png")) return 0;
    int64_t line = 0;
    for (size_t i = 1; i + 4 < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        line = line * 10 + (name[i] - '0');
    }
    return line > 0 && PictureName(line) == name ? line : 0;
}

// The scenes the lines seen so far give when none of them fails, a background line still waiting
// for its dialogue counted as the scene it will be unless a dialogue line comes.
class SceneForecast {
public:
    void Add(const ScriptLine& line)
    {
        if (line.kind == ScriptLineKind::Background) {
            settled_ += waiting_;
            waiting_ = line.problem.empty();
        } else if (line.kind == ScriptLineKind::Dialogue) {
            settled_ += line.problem.empty() || waiting_;
            waiting_ = false;
        }
    }
    int64_t Total() const { return settled_ + waiting_; }

private:
    int64_t settled_ = 0;
    bool waiting_ = false;
};

// A first pass over the script, before anything is written: whether it holds a scene command at
// all, and the scenes it will give, for the progress.
struct ScriptSurvey {
    int64_t lines = 0;
    int64_t commands = 0;
    int64_t scenes = 0;
    ScriptEncoding encoding = ScriptEncoding::Detect;
};

ScriptSurvey SurveyScript(Stream& script, ScriptEncoding encoding)
{
    ScriptReader reader(script, encoding);
    ScriptLine line;
    SceneForecast forecast;
    ScriptSurvey survey;
    while (reader.Next(line)) {
        ++survey.lines;
        survey.commands += line.kind != ScriptLineKind::Other;
        forecast.Add(line);
    }
    script.SetPosition(0);
    survey.scenes = forecast.Total();
    survey.encoding = reader.Encoding();
    return survey;
}

// SIGINT, SIGTERM and SIGHUP while a run goes on: the run stops at the next line, leaves the
// pictures it finished and removes every temporary file. The handler only notes the signal; a
// second one ends the program at once, as the default action does.
std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void NoteSignal(int signal)
{
    receivedSignal.store(signal);
}

class SignalCatcher {
public:
    SignalCatcher()
    {
        receivedSignal.store(0);
        struct sigaction action {};
        action.sa_handler = NoteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], nullptr, &previous_[i]);
            // A signal ignored from the start stays ignored: nohup's SIGHUP, a shell's SIGINT
            // for a job it started in the background.
            caught_[i] = previous_[i].sa_handler != SIG_IGN;
            if (caught_[i]) ::sigaction(kSignals[i], &action, nullptr);
        }
    }
    ~SignalCatcher()
    {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            if (caught_[i]) ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    SignalCatcher(const SignalCatcher&) = delete;
    SignalCatcher& operator=(const SignalCatcher&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(kSignals)] {};
    bool caught_[std::size(kSignals)] {};
};

std::string SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    }
    return Format("signal %d", signal);
}

class Storyboard {
public:
    Storyboard(const StoryboardRequest& request, std::ostream& messages, std::string folder, std::string scriptName)
        : request_(request), messages_(messages), folder_(std::move(folder)), scriptName_(std::move(scriptName)),
          scenario_(request.gameDir, request.executableFolder), maps_(request.gameDir, kScriptKeptMaps),
          sheet_(folder_ + "index.html", scriptName_),
          queue_(Workers(request.workers), Workers(request.workers))
    {
    }

    StoryboardResult Run(Stream& script, int64_t forecastScenes, Clock::time_point started)
    {
        forecastTotal_ = forecastScenes;
        ScriptReader reader(script, request_.encoding);
        ScriptLine line;
        while (reader.Next(line)) {
            StopWhenSignalled();
            // Before the line is drawn, so a failure's message shows the total corrected for it.
            forecast_.Add(line);
            // The checker's findings are the storyboard's: its error fails the line.
            LineCheck check = checker_.Check(line, reader.LineBytes(), reader.Encoding());
            const std::vector<std::string> warnings = WarningsOf(check);
            switch (line.kind) {
            case ScriptLineKind::Other: OnSkipped(line, check, warnings); break;
            case ScriptLineKind::Background: OnBackground(line, check); break;
            case ScriptLineKind::Dialogue: OnDialogue(line, check, warnings); break;
            }
            Warn(line.number, check, reader.LineBytes(), reader.Encoding());
            ShowProgress(false);
        }
        DrawPendingBackground();
        queue_.Finish();
        StopWhenSignalled();
        if (request_.progress) messages_ << "\r\033[K" << std::flush;

        result_.encoding = ScriptEncodingName(reader.Encoding());
        result_.seconds = std::chrono::duration<double>(Clock::now() - started).count();
        sheet_.Finish({scriptName_, result_.encoding, result_.scenes, result_.skipped, result_.failed,
                       result_.seconds, result_.warnings});
        RemoveStalePictures();
        return result_;
    }

private:
    static unsigned Workers(unsigned requested)
    {
        if (requested > 0) return requested;
        const unsigned cores = std::thread::hardware_concurrency();
        return cores > 0 ? cores : 1;
    }

    void StopWhenSignalled()
    {
        const int signal = receivedSignal.load();
        if (signal == 0) return;
        queue_.Stop();
        if (request_.progress) messages_ << "\r\033[K";
        const int64_t written = queue_.Saved();
        throw StoryboardInterrupted(signal, written,
                                    "interrupted by " + SignalName(signal) + ": " + Format("%" PRId64 " of ", written)
                                        + Counted(ExpectedScenes(), "scene") + " written to " + folder_
                                        + "; no contact sheet written");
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
        writtenLines_.push_back(scene.line);
        ++result_.scenes;
    }

    void Fail(int64_t line, const std::string& text, const std::string& message,
              const std::vector<std::string>& warnings = {})
    {
        ++result_.failed;
        // The script's bytes go to a terminal: an escape sequence or a CR in them must not act.
        const std::string shown =
            ShowControlCharacters(scriptName_ + ':' + std::to_string(line) + ": " + Shortened(message, kShownMessageBytes));
        if (request_.progress) messages_ << "\r\033[K";
        messages_ << shown << '\n';
        ShowProgress(true);
        sheet_.AddFailure(line, text, message, warnings);
    }

    // The line's warnings as compilers write them: SCRIPT:LINE:COLUMN: warning: message.
    void Warn(int64_t line, const LineCheck& check, std::string_view bytes, ScriptEncoding encoding)
    {
        for (const ScriptFinding& finding : check.findings) {
            if (finding.severity != FindingSeverity::Warning) continue;
            ++result_.warnings;
            if (request_.progress) messages_ << "\r\033[K";
            const int64_t column = EditorColumn(bytes, finding.column, encoding, ColumnUnit::Utf8Byte);
            messages_ << FindingLine(scriptName_, line, column, finding) << '\n';
            ShowProgress(true);
        }
    }

    void ShowProgress(bool now)
    {
        if (!request_.progress) return;
        const Clock::time_point time = Clock::now();
        if (!now && time - lastProgress_ < kProgressInterval) return;
        lastProgress_ = time;
        messages_ << Format("\rpellomir storyboard: %" PRId64 " of %" PRId64 " scenes", queue_.Saved(),
                            ExpectedScenes())
                  << std::flush;
    }

    // The scenes the run will end with as far as it can tell: the forecast assumes every line
    // works, and the lines read so far correct it, so at the end it is the number made.
    int64_t ExpectedScenes() const
    {
        const int64_t made = result_.scenes + (background_ && background_->pending ? 1 : 0);
        return forecastTotal_ - forecast_.Total() + made;
    }

    // Pictures of an earlier run into the same folder whose lines gave no picture this time (they
    // failed, or the script changed): the sheet no longer names them. Only pictures this program
    // wrote go, told by their name and their text chunks; a file the writer put there stays.
    void RemoveStalePictures()
    {
        std::sort(writtenLines_.begin(), writtenLines_.end());
        std::error_code error;
        std::filesystem::directory_iterator entries(folder_, error);
        for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            const std::string name = entries->path().filename().string();
            const int64_t line = PictureLine(name);
            if (line == 0 || std::binary_search(writtenLines_.begin(), writtenLines_.end(), line)) continue;
            std::error_code statusError;
            if (!entries->is_regular_file(statusError) || entries->is_symlink(statusError)) continue;
            const std::string path = folder_ + name;
            if (!CarriesPreviewTexts(path)) continue;
            if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                messages_ << ShowControlCharacters("cannot remove " + path + ": " + SystemReason(errno)) << '\n';
        }
    }

    struct Background {
        LoadedBackground loaded;
        SheetCommand command;
        bool pending;  // no scene drawn over it yet
    };

    const StoryboardRequest& request_;
    std::ostream& messages_;
    std::string folder_;      // ends in '/'
    std::string scriptName_;  // as the messages and the sheet name the script
    Scenario scenario_;
    SceneMaps maps_;
    ScriptChecker checker_{maps_, scenario_, MeasureDialogueTextFit};
    ContactSheet sheet_;
    PictureQueue queue_;
    std::optional<Background> background_;
    int64_t failedBackgroundLine_ = 0;  // the background line that failed, while no other followed
    StoryboardResult result_;
    std::vector<int64_t> writtenLines_;  // the scenes' lines, for RemoveStalePictures
    SceneForecast forecast_;             // of the lines read so far
    int64_t forecastTotal_ = 0;          // of the whole script, before any line failed
    Clock::time_point lastProgress_{};
};

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

StoryboardInterrupted::StoryboardInterrupted(int signal, int64_t scenesWritten, const std::string& message)
    : Error(message), signal_(signal), scenesWritten_(scenesWritten)
{
}

StoryboardResult RunStoryboard(const StoryboardRequest& request, std::ostream& messages)
{
    const Clock::time_point started = Clock::now();
    // Opened once (standard input is read once into memory) and read twice: the survey first.
    const std::unique_ptr<Stream> script = OpenDocument(request.script);
    const std::string& scriptName = request.script;
    const ScriptSurvey survey = SurveyScript(*script, request.encoding);
    if (survey.commands == 0) throw Error(scriptName + " " + NoSceneCommand(survey.lines, survey.encoding));
    StoryboardRequest normalised = request;
    normalised.gameDir = WithSlash(request.gameDir);
    if (!DirectoryExists(normalised.gameDir))
        throw Error(Format("the game folder %s does not exist", request.gameDir.c_str()));

    const std::string folder = WithSlash(request.outFolder.empty() ? "." : request.outFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!DirectoryExists(folder)) {
        // Something that is not a folder holds the name (a file, a device): "File exists" would
        // not say what is wrong.
        struct stat status {};
        const std::string path = request.outFolder.empty() ? "." : request.outFolder;
        if (::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
            throw Error(Format("%s is not a folder", path.c_str()));
        throw CannotCreateFolder(request.outFolder, error ? error.value() : ENOTDIR);
    }

    const SignalCatcher catchSignals;
    Storyboard storyboard(normalised, messages, folder, scriptName);
    return storyboard.Run(*script, survey.scenes, started);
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
    static constexpr OptionSyntax options[] = {
        kGameDirOption,
        kEncodingOption,
        {"out", "FOLDER", "the folder for the pictures and index.html (made when missing)"},
    };
    static constexpr std::string_view operands[] = {"SCRIPT"};
    static constexpr CommandSyntax syntax{"storyboard", options, operands, Application::Offscreen};
    return RunSubcommand(argc, argv, syntax, [](const Arguments& arguments) {
        StoryboardRequest request;
        request.script = arguments.operands[0];
        request.outFolder = arguments.Required("out");
        request.encoding = EncodingArgument(arguments);
        const std::optional<std::string> gameDir = arguments.NotEmpty("game-dir");
        request.executableFolder = ExecutableFolder();
        request.progress = ::isatty(STDERR_FILENO) == 1;
        request.gameDir = CommandLineGameDir(gameDir);
        try {
            const StoryboardResult result = RunStoryboard(request, std::cerr);
            std::cerr << StoryboardSummary(result, request.outFolder) << '\n';
            return result.failed > 0 ? 1 : 0;
        } catch (const StoryboardInterrupted& interrupted) {
            std::cerr << CommandName("storyboard") << ": " << interrupted.what() << '\n';
            return 128 + interrupted.Signal();  // as a shell reports a program the signal ended
        }
    });
}

}  // namespace pellomir
