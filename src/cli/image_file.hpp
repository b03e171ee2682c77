#pragma once
// The command line's image file: read whole and decoded before any port is opened, so a
// bad file touches nothing; written to a temporary file beside the target, made before the
// device is read and renamed over the target only when every byte came.
#include <istream>
#include <stdexcept>
#include <string>

#include "formats/image_format.hpp"

namespace cobaltine::cli {

// "FILE: reason", for standard error.
class FileProblem : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the user named the format, or the file's name stood for it.
enum class FormatChoice { by_name, given };

// The image of exactly size bytes (FFh where the file gives none). A BIN taken by its name
// whose whole content is Intel HEX or S-record lines is refused, naming the --format to give;
// --format bin takes such a file as the raw bytes it asks for.
std::string load_image(const std::string& path, formats::ImageFormat format, std::size_t size,
                       FormatChoice choice = FormatChoice::by_name);
// The same, with the addresses the file gives. The path "-" is standard input, given as in.
// allow_unterminated takes an S-record without end record or count (unterminated says so).
formats::DecodedImage load_image_file(const std::string& path, formats::ImageFormat format, std::size_t size,
                                      FormatChoice choice = FormatChoice::by_name, std::istream* in = nullptr,
                                      bool allow_unterminated = false);

// The path that names standard input or output.
inline constexpr std::string_view standard_stream = "-";

// The regular file a path leads to through its symbolic links (the path itself when it is no
// link); a link whose target is missing leads to where that target would be.
std::string link_target(const std::string& path);

// A read's file. A regular file (or the one a symbolic link leads to) is replaced whole by a
// temporary beside it; a FIFO or a character device is opened and written only at the
// commit, once every byte has come.
class ImageOutput {
public:
    explicit ImageOutput(std::string path);  // makes the temporary file now
    ~ImageOutput();                          // removes it unless committed
    ImageOutput(const ImageOutput&) = delete;
    ImageOutput& operator=(const ImageOutput&) = delete;

    // base_address: the chip's address of the first byte, for the records of a text image.
    void commit(formats::ImageFormat format, std::string_view bytes, std::size_t base_address = 0);

private:
    void write_all(const std::string& text);

    std::string path_;  // as given, for messages and for a device's open
    std::string target_;
    bool direct_ = false;
    std::string temporary_;
    int fd_ = -1;
};

}  // namespace cobaltine::cli
