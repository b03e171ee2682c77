#pragma once
// The program's own directory listing, for when no command interpreter is named: the wide
// form of a DIR listing. Names go across in columns, folders in brackets, sorted by name in
// byte order (names are case-sensitive); after each screenful a prompt waits for a key; the
// counts of files and bytes and the free space close the listing. Names starting with a dot
// are hidden files here and are left out, except "." and "..".
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cobaltine {

struct Session;

struct ListingEntry {
    std::string name;
    bool directory = false;
    std::uintmax_t size = 0;
};

struct FolderListing {
    std::string folder;                 // as shown in the heading
    std::vector<ListingEntry> entries;  // sorted by name
    std::uintmax_t free_bytes = 0;
};

inline constexpr std::string_view continue_prompt = "Press any key to continue . . .";

// What the path names: a folder (its entries), one file, or the names in a folder that match
// * and ? in the path's last part. Otherwise the message to show ("File not found", ...).
std::variant<FolderListing, std::string> read_listing(std::string_view path);

std::vector<std::string> wide_listing_lines(const FolderListing& listing);

// Prints the lines from the cursor, pausing with the prompt and a key after each screenful.
void ShowPaged(Session& session, const std::vector<std::string>& lines);

void ShowWideListing(Session& session, std::string_view path);

}  // namespace cobaltine
