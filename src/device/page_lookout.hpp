#pragma once
// Whether a page is read before it is written. Reading first pays where pages already hold
// the image and is pure loss where they differ, so once pages keep differing the pass writes
// blind for a stretch and then looks again with one block; each look that still finds every
// page differing doubles the stretch, a page that holds the image ends it. On an image that
// differs everywhere a few blocks are read; on one that holds anything, every page is looked at
// as before. A plain value: the look-ahead plays it forward on a copy.
namespace cobaltine {

class PageLookout {
public:
    // pages_per_look: the pages one block read brings (1 or more).
    explicit PageLookout(int pages_per_look)
        : pages_per_look_(pages_per_look),
          streak_limit_(2 * pages_per_look),
          first_stretch_(4 * pages_per_look),
          stretch_(first_stretch_) {}

    // Whether the page that begins a block not read yet is read first; at_look_start: it
    // begins a block, where a look may begin.
    bool looks(bool at_look_start) const { return blind_left_ <= 0 && at_look_start; }

    // A page compared with the image.
    void compared(bool differs) {
        if (!differs) {
            streak_ = 0;
            stretch_ = first_stretch_;
            blind_left_ = 0;
            return;
        }
        if (blind_left_ > 0 || ++streak_ < streak_limit_) return;
        blind_left_ = stretch_;
        stretch_ *= 2;
        // The next look's block, differing everywhere, goes blind again at once.
        streak_ = streak_limit_ - pages_per_look_;
    }

    // A page written without a look.
    void wrote_blind() {
        if (blind_left_ > 0) --blind_left_;
    }

private:
    int pages_per_look_;
    int streak_limit_;   // differing pages in a row that send the pass blind
    int first_stretch_;  // pages
    int stretch_;        // of the next blind stretch
    int streak_ = 0;
    int blind_left_ = 0;
};

}  // namespace cobaltine
