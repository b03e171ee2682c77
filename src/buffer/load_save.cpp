#include "buffer/load_save.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/menu_regions.hpp"
#include "app/session.hpp"
#include "buffer/buffer_file.hpp"
#include "buffer/typed_name_failure.hpp"
#include "formats/format_error.hpp"
#include "formats/image_format.hpp"
#include "services/file_names.hpp"
#include "services/line_entry.hpp"
#include "services/text.hpp"

namespace cobaltine {

namespace {

constexpr const char* file_name_prompt = "File name: ";

std::string typed_file_name(Session& session) {
    session.console.line_end();  // from row 23 to row 24
    return line_entry(session.console, session.speaker, file_name_prompt);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Opening a missing file for reading would leave an empty file of that name, so a missing
// file is told before anything is opened. Every other problem of the name is left to the
// opening, which tells it in the failure table's words.
bool names_missing_file(std::string_view name) {
    if (file_name_problem(name)) return false;
    const std::string path = host_path(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) return false;
    return is_directory(directory_of(path));
}

// A FIFO, a device or a folder is no BIN file: refused before anything is opened, since
// opening one can block, fail in ways that end the program, or act on a device.
bool names_special_file(std::string_view name) {
    if (file_name_problem(name)) return false;
    struct stat st {};
    return ::stat(host_path(name).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The folder the output's temporary goes to: beside the file itself, through a link.
std::string output_folder(std::string_view name) {
    const std::string path = host_path(name);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return directory_of(resolved ? std::string(resolved.get()) : path);
}

bool same_file(const std::string& a, std::string_view b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(std::string(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Intel HEX and S-record names (an addition to the BIN load): the file is read whole and
// decoded; the buffer gets the whole device image, FFh where the file gives no byte. A file
// that cannot be decoded is told in place and leaves the buffer as it was. The count of
// the highest address given plus one, or nullopt after the message.
std::optional<int> LoadImageFile(Session& session, formats::ImageFormat format, BufferWriter& buffer) {
    Channels& channels = session.channels;
    std::string content;
    for (char byte = channels.read_next_byte(user_file_channel); !channels.at_end(user_file_channel);
         byte = channels.read_next_byte(user_file_channel))
        content += byte;
    formats::DecodedImage image;
    try {
        image = formats::decode_image(format, content, static_cast<std::size_t>(session.state.end_address()) + 1);
    } catch (const formats::FormatError& e) {
        ShowTypedNameFailure(session, e.what());
        return std::nullopt;
    }
    for (char byte : image.bytes) buffer.write(static_cast<unsigned char>(byte));
    return image.highest_address ? static_cast<int>(*image.highest_address) + 1 : 0;
}

// Intel HEX and S-record names get the whole device image in that format.
void SaveImageFile(Session& session, formats::ImageFormat format, BufferReader& buffer) {
    std::string image;
    for (int address = 0; address <= session.state.end_address(); ++address) image += character_of(buffer.read());
    session.channels.write(user_file_channel, formats::encode_image(format, image));
}

}  // namespace

void LoadBinFile(Session& session) {
    Channels& channels = session.channels;
    const std::string name = typed_file_name(session);

    // Every check of the name comes before the buffer is opened for writing.
    if (names_missing_file(name)) return ShowTypedNameFailure(session, file_not_found_text);
    if (names_special_file(name)) return ShowTypedNameFailure(session, failure_text::path_file_access_error);
    // Only what the device can hold is read: the rest of a file of any size stays unread.
    const formats::ImageFormat format = formats::format_for_name(name);
    const std::size_t limit = formats::largest_file(format, static_cast<std::size_t>(session.state.end_address()) + 1);
    if (!OpenTypedName(session, [&] { channels.open_binary_read_only(user_file_channel, name, limit); })) return;
    ChannelGuard user_file(channels, user_file_channel);
    if (same_file(host_path(name), buffer_file_name)) {
        user_file.close();
        return ShowTypedNameFailure(session, failure_text::file_already_open);
    }

    BufferWriter buffer(session);
    const int end_address = session.state.end_address();
    // One byte ahead: the copy stops at the first short read or once the device is full.
    int count = 0;
    if (format != formats::ImageFormat::bin) {
        const std::optional<int> loaded = LoadImageFile(session, format, buffer);
        if (!loaded) return;
        count = *loaded;
    } else {
        char byte = channels.read_next_byte(user_file_channel);
        while (!channels.at_end(user_file_channel) && count <= end_address) {
            buffer.write(static_cast<unsigned char>(byte));
            byte = channels.read_next_byte(user_file_channel);
            ++count;
        }
    }
    user_file.close();
    buffer.close();

    session.console.print_line("End address: " + hex_text(count - 1) + "h");
    session.speaker.beep();
    WaitForKey(session);
}

void SaveBinFile(Session& session) {
    Channels& channels = session.channels;
    const std::string name = typed_file_name(session);

    if (names_special_file(name)) return ShowTypedNameFailure(session, failure_text::path_file_access_error);
    // Start-up clears only its own folder of the temporaries a killed run left behind.
    if (!file_name_problem(name)) remove_stale_temporaries(output_folder(name));

    // The output is made beside the file and renamed over it on close, so the old file stays
    // whole until every byte is written; the buffer file's own name works the same way.
    if (!OpenTypedName(session, [&] { channels.open_output(user_file_channel, name); })) return;
    ChannelGuard user_file(channels, user_file_channel);
    BufferReader buffer(session);
    if (const formats::ImageFormat format = formats::format_for_name(name); format != formats::ImageFormat::bin) {
        SaveImageFile(session, format, buffer);
    } else {
        for (int address = 0; address <= session.state.end_address(); ++address)
            channels.write(user_file_channel, character_of(buffer.read()));
    }
    user_file.close();
    buffer.close();

    session.console.print_line("Done.");
    session.speaker.beep();
    WaitForKey(session);
}

}  // namespace cobaltine
