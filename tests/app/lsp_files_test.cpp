// The language server's own files: what it reads from a document's path never stalls it, and its
// picture cache touches only the pictures it wrote and shows them to the user alone.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>

#include "TempFolder.h"
#include "app/lsp/LanguageServer.h"
#include "app/lsp/LanguageServerMain.h"
#include "app/lsp/PictureCache.h"
#include "app/lsp/Uri.h"

namespace pellomir {
namespace {

using testing::TempFolder;

// Opening a FIFO or a device as a document asks its path for the file's encoding: that read must
// give up at once (no writer will ever come), and the document be served from the client's text.
TEST(LspFiles, DidOpenOfAFifoOrADeviceAnswersAtOnce)
{
    TempFolder folder("lsp_files");
    const std::string fifo = folder.Path() + "script.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    DesktopSceneServices services(folder.Path() + "cache/");
    std::vector<Json> sent;
    LanguageServer server({}, services, [&](const std::string& body) { sent.push_back(Json::parse(body)); });
    server.Handle(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"capabilities", Json::object()}}}}
                      .dump());
    server.Handle(Json{{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}}.dump());
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        const Json open = {{"jsonrpc", "2.0"},
                           {"method", "textDocument/didOpen"},
                           {"params",
                            {{"textDocument",
                              {{"uri", FileUriOf(path)}, {"languageId", "txt"}, {"version", 1}, {"text", "bg,1,2,3\n"}}}}}};
        sent.clear();
        auto handled = std::async(std::launch::async, [&] { server.Handle(open.dump()); });
        if (handled.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "didOpen of " << path << " still reads after 10 s";
            // Lets the blocked open go: a writer comes and leaves at once.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            handled.wait();
            continue;
        }
        ASSERT_FALSE(sent.empty()) << path;
        EXPECT_EQ(sent.back()["method"], "textDocument/publishDiagnostics") << path;
    }
}

TEST(LspFiles, TheCacheTrimsOnlyItsOwnPicturesAndIsTheUsersAlone)
{
    TempFolder folder("lsp_files");
    const std::string cacheFolder = folder.Path() + "pictures/";
    ASSERT_EQ(::mkdir(cacheFolder.c_str(), 0755), 0);
    // Files of somebody else in the folder: a picture the person keeps there, a note.
    for (const char* name : {"old.png", "note.txt", "0123456789abcdef0123456789abcdeg.png"})
        std::ofstream(cacheFolder + name) << std::string(2000, 'x');
    PictureCache cache(cacheFolder, 3000);
    cache.Prepare();
    struct stat info {};
    ASSERT_EQ(::stat(cacheFolder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (int i = 0; i < 5; ++i) {
        const std::string key = std::string(31, 'a') + std::to_string(i);
        std::ofstream(cache.PathOf(key)) << std::string(1000, 'x');
        cache.Added(key);
        EXPECT_LE(cache.Bytes(), 3000u);
    }
    for (const char* name : {"old.png", "note.txt", "0123456789abcdef0123456789abcdeg.png"})
        EXPECT_EQ(::access((cacheFolder + name).c_str(), F_OK), 0) << name << " was removed";
    EXPECT_TRUE(PictureCache::IsPictureName("0123456789abcdef0123456789abcdef.png"));
    for (const char* name : {"old.png", "0123456789ABCDEF0123456789abcdef.png", "0123456789abcdef0123456789abcdef.PNG",
                             "0123456789abcdef0123456789abcde.png", ".0123456789abcdef0123456789abcdef.png"})
        EXPECT_FALSE(PictureCache::IsPictureName(name)) << name;
}

}  // namespace
}  // namespace pellomir
