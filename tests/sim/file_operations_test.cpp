/*
 * Exercises the simulated device's file commands end to end through a direct_link. The tests cover
 * folder listings, reads, writes and removals, and each refused operation with its status. They
 * also cover a header that does not parse, the disk's fragment limit and change announcements. The
 * last test loads a host folder into a device. The fixture builds a small tree, and listing()
 * decodes a folder's PbKFtpDirectory into a name-to-size map for comparison.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "kftp_error.pb.h"
#include "kftp_notification.pb.h"
#include "kftp_response.pb.h"
#include "sim/direct_link.hpp"
#include "sim/simulated_device.hpp"
#include "user_database.pb.h"

namespace {

using how = sim::direct_link::outcome::how;

class file_operations_test : public ::testing::Test {
protected:
    file_operations_test()
    {
        // Twelve bytes: the size the root listing reports and the 2 fragments the disk test
        // counts.
        device.put_file("/DEVICE.BPB", "123456789012");
        device.make_directory("/U/0");
        device.make_directory("/U/1");
        // An empty file, so it lists with size 0 and takes no room.
        device.put_file("/U/UDB.BPB", "");
    }

    // The listing of a folder as name -> size ("/" ends folder names).
    std::map<std::string, std::uint64_t> listing(std::string const& path)
    {
        auto const got = link.get(path);
        EXPECT_EQ(got.result, how::answered);
        EXPECT_EQ(got.reply.status, 0);
        protocol::PbKFtpDirectory directory;
        EXPECT_TRUE(directory.ParseFromString(got.reply.data));
        std::map<std::string, std::uint64_t> entries;
        for (auto const& entry : directory.entries())
            entries[entry.name()] = entry.size();
        return entries;
    }

    sim::simulated_device device;
    sim::direct_link link{device};
};

TEST_F(file_operations_test, lists_folders_with_their_files_and_subfolders)
{
    using listed = std::map<std::string, std::uint64_t>;
    // Files are listed with their byte counts, and folders with a trailing "/" and size 0.
    EXPECT_EQ(listing("/"), (listed{{"DEVICE.BPB", 12}, {"U/", 0}}));
    EXPECT_EQ(listing("/U/"), (listed{{"0/", 0}, {"1/", 0}, {"UDB.BPB", 0}}));

    auto const empty = link.get("/U/0/");
    EXPECT_EQ(empty.reply.status, 0);
    // A directory with no entries serializes to zero bytes.
    EXPECT_TRUE(empty.reply.data.empty()) << "an empty folder lists as no bytes at all";
}

TEST_F(file_operations_test, reads_writes_and_removes_files_and_folders)
{
    EXPECT_EQ(link.get("/DEVICE.BPB").reply.data, "123456789012");

    // The trailing "/" makes this PUT create a folder.
    EXPECT_EQ(link.put("/U/0/S/").reply.status, 0);
    EXPECT_TRUE(device.is_directory("/U/0/S"));
    // Embedded NUL bytes are kept: the length is 3.
    EXPECT_EQ(link.put("/U/0/S/A.BPB", std::string("a\0b", 3)).reply.status, 0);
    EXPECT_EQ(device.file("/U/0/S/A.BPB"), std::string("a\0b", 3));
    EXPECT_EQ(link.put("/U/0/S/A.BPB", "new").reply.status, 0);
    EXPECT_EQ(link.get("/U/0/S/A.BPB").reply.data, "new");

    // Removing a folder takes everything below it, but leaves its siblings alone.
    EXPECT_EQ(link.remove("/U/0").reply.status, 0);
    EXPECT_FALSE(device.is_directory("/U/0"));
    EXPECT_FALSE(device.file("/U/0/S/A.BPB")) << "a folder goes with everything below it";
    EXPECT_TRUE(device.is_directory("/U/1"));
}

struct failing_case {
    char const* what;
    int command;  // 0 GET, 1 PUT, 2 MERGE, 3 REMOVE
    char const* path;
    int status;
};

TEST_F(file_operations_test, answers_each_refused_operation_with_its_status)
{
    // Each case checks the status. It also checks that no data comes back and the tree is
    // unchanged, using DEVICE.BPB as a witness.
    failing_case const cases[] = {
        {"read of a missing file", 0, "/NONE.BPB", protocol::NO_SUCH_FILE_OR_DIRECTORY},
        {"listing of a missing folder", 0, "/X/", protocol::NO_SUCH_FILE_OR_DIRECTORY},
        {"listing of a file", 0, "/DEVICE.BPB/", protocol::FILE_EXISTS},
        {"read of a folder", 0, "/U", protocol::OPERATION_NOT_PERMITTED},
        {"creating an existing folder", 1, "/U/0/", protocol::DIRECTORY_EXISTS},
        {"creating a folder over a file", 1, "/DEVICE.BPB/", protocol::FILE_EXISTS},
        {"writing over a folder", 1, "/U", protocol::DIRECTORY_EXISTS},
        {"writing into a missing folder", 1, "/X/Y.BPB", protocol::NO_SUCH_FILE_OR_DIRECTORY},
        {"creating below a missing folder", 1, "/X/Y/", protocol::NO_SUCH_FILE_OR_DIRECTORY},
        {"merging into a folder path", 2, "/U/", protocol::INVALID_PARAMETER},
        {"removing a missing path", 3, "/U/7", protocol::NO_SUCH_FILE_OR_DIRECTORY},
        {"removing the root", 3, "/", protocol::OPERATION_NOT_PERMITTED},
        {"a path with ..", 0, "/U/../DEVICE.BPB", protocol::INVALID_PARAMETER},
    };
    for (auto const& c : cases) {
        auto const before = device.file("/DEVICE.BPB");
        sim::direct_link::outcome got;
        switch (c.command) {
        case 0: got = link.get(c.path); break;
        case 1: got = link.put(c.path, "x"); break;
        // Merge data is empty; the folder path is refused before the data matters.
        case 2: got = link.merge(c.path, ""); break;
        default: got = link.remove(c.path); break;
        }
        EXPECT_EQ(got.reply.status, c.status) << c.what;
        EXPECT_TRUE(got.reply.data.empty()) << c.what;
        EXPECT_EQ(device.file("/DEVICE.BPB"), before) << c.what;
    }
    EXPECT_TRUE(device.is_directory("/U/0"));
}

TEST_F(file_operations_test, refuses_a_header_that_does_not_parse)
{
    // Header bytes that fail to parse as a PbKFtpOperation.
    auto const got = link.send(sim::request::operation("\x08\x00", "data"));
    EXPECT_EQ(got.reply.status, protocol::INVALID_PARAMETER);
}

TEST_F(file_operations_test, writes_only_what_fits_on_the_disk)
{
    // 4 fragments of 10 bytes each. DEVICE.BPB takes 2 for its 12 bytes and the empty UDB.BPB
    // takes none, leaving 2 fragments or 20 bytes.
    device.update([](sim::device_state& s) {
        s.disk.fragment_size = 10;
        s.disk.total_fragments = 4;  // "/DEVICE.BPB" takes 2
    });
    // 21 bytes would need 3 fragments, so the put is refused and nothing is written.
    EXPECT_EQ(link.put("/A", std::string(21, 'a')).reply.status, protocol::DISK_FULL);
    EXPECT_FALSE(device.file("/A"));
    EXPECT_EQ(link.put("/A", std::string(20, 'a')).reply.status, 0);
    // 11 bytes need 2 fragments, and the 2 freed from the old "/A" cover them.
    EXPECT_EQ(link.put("/A", std::string(11, 'b')).reply.status, 0) << "replacing frees the old fragments";
    // All 4 fragments are now in use, so even one byte does not fit.
    EXPECT_EQ(link.put("/B", "c").reply.status, protocol::DISK_FULL);
}

TEST_F(file_operations_test, announces_changes_when_asked_to)
{
    // announce_changes starts off, so this put raises nothing.
    link.put("/A.BPB", "quiet");
    EXPECT_TRUE(link.notifications().empty());

    device.update([](sim::device_state& s) { s.announce_changes = true; });
    link.put("/A.BPB", "loud");
    // Announced under its canonical path "/U/2", without the slash.
    link.put("/U/2/");
    link.remove("/A.BPB");
    link.remove("/A.BPB");  // refused: nothing changes

    auto const raised = link.notifications();
    ASSERT_EQ(raised.size(), 3u);
    std::vector<std::pair<int, std::string>> changes;
    for (auto const& n : raised) {
        EXPECT_EQ(n.id, protocol::FILESYSTEM_MODIFIED);
        protocol::PbKFtpFilesystemModifiedParams params;
        ASSERT_TRUE(params.ParseFromString(n.params));
        changes.emplace_back(params.action(), params.path());
    }
    // The first put found the file already there, so it is UPDATED.
    EXPECT_EQ(changes, (std::vector<std::pair<int, std::string>>{
                           {protocol::UPDATED, "/A.BPB"}, {protocol::CREATED, "/U/2"}, {protocol::REMOVED, "/A.BPB"}}));
}

TEST(file_tree_load, copies_a_host_folder_without_following_links)
{
    namespace fs = std::filesystem;
    // The process id keeps the scratch folder apart from other test runs.
    auto const root = fs::temp_directory_path() / ("sim_load_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "U" / "0" / "E");
    std::ofstream(root / "DEVICE.BPB") << "info";
    std::ofstream(root / "U" / "0" / "USERID.BPB") << "id";
    // A link to a folder, which load should skip.
    fs::create_directory_symlink(root / "U", root / "LINK");

    sim::simulated_device device;
    device.load(root.string());
    // The host folder is gone before the checks, so the device must hold copies.
    fs::remove_all(root);

    EXPECT_EQ(device.file("/DEVICE.BPB"), "info");
    EXPECT_EQ(device.file("/U/0/USERID.BPB"), "id");
    EXPECT_TRUE(device.is_directory("/U/0/E"));
    EXPECT_FALSE(device.is_directory("/LINK"));
    // A folder that no longer exists cannot be loaded.
    EXPECT_THROW(device.load((root / "gone").string()), std::runtime_error);
}

}  // namespace
