// The fast link's frames r, w, s and q, as docs/fast-link.md states them, carried out on the
// chip model; and the faults the options put on them.
#include <algorithm>

#include "sim/box_engine.hpp"
#include "sim/box_framing.hpp"
#include "sim/box_log.hpp"
#include "wire/fast_link_frames.hpp"

namespace cobaltine::sim {

using wire::crc_length;

bool BoxEngine::frame_valid() const { return frame_acceptable(pending_, addressing_mode()); }

void BoxEngine::carry_out_frame(Instant at) {
    if (sinks_.before_command) sinks_.before_command();
    const std::size_t frame = frames_taken_;
    // The line noise of flip_request: the box takes the frame as it arrived.
    if (options_.flip_request.count(frame) != 0) pending_[1] = static_cast<char>(~pending_[1]);
    const bool valid = frame_valid();
    I2cMaster bus(chip(), bit_time_, at);
    Reply reply;
    if (!valid) {
        reply.put(wire::frame_refused, at);
    } else {
        const auto letter = static_cast<std::uint8_t>(pending_[0]);
        if (letter == wire::frame_leave) {
            reply.put(letter, at);
        } else if (letter == wire::frame_status) {
            frame_status(bus, reply);
        } else {
            for (std::size_t i = 0; i < wire::frame_header_length_in(addressing_mode()); ++i)
                reply.put(static_cast<std::uint8_t>(pending_[i]), at);
            if (letter == wire::frame_read) frame_read(bus, reply);
            else frame_write(bus, reply);
        }
        const std::uint16_t crc = wire::crc16_of(reply.bytes);
        reply.put(static_cast<std::uint8_t>(crc >> 8), bus.now());
        reply.put(static_cast<std::uint8_t>(crc & 0xFFU), bus.now());
    }
    idle_at_ = bus.now();
    send_frame_reply(std::move(reply), valid, at);
}

void BoxEngine::send_frame_reply(Reply reply, bool valid, Instant at) {
    const std::size_t frame = frames_taken_;
    const std::size_t whole = reply.bytes.size();
    answer_allowed(reply.bytes);
    reply.ready.resize(reply.bytes.size(), reply.ready.empty() ? idle_at_ : reply.ready.back());
    const bool has_reply = !reply.bytes.empty();
    std::string logged = reply.bytes;
    if (has_reply && options_.flip_reply.count(frame) != 0) {
        // The first data byte, or the last byte of a reply without data.
        const std::size_t header = wire::frame_header_length_in(addressing_mode());
        const std::size_t at_byte = whole > header + crc_length ? header : whole - 1;
        reply.bytes[at_byte] = static_cast<char>(~reply.bytes[at_byte]);
    }
    const bool lost = options_.lose_reply.count(frame) != 0;
    const bool stopped = options_.stop_reply.count(frame) != 0;
    if (stopped) {
        const std::size_t half = reply.bytes.size() / 2;
        send_reply(reply, half, !lost);
        logged.resize(half);
        switch_ = Switch{std::max(line_free_at_, idle_at_), false, wire::plain_line_rate, wire::one_byte_mode, true};
    } else {
        send_reply(reply, reply.bytes.size(), !lost);
    }
    const auto letter = static_cast<std::uint8_t>(pending_[0]);
    if (valid) {
        last_valid_ = std::max(line_free_at_, idle_at_);
        if (letter == wire::frame_leave && !stopped) {
            switch_ = Switch{last_valid_, false, wire::plain_line_rate, addressing_mode(), false};
        }
    }
    if (sinks_.log) sinks_.log(format_log_line(at - started_, pending_, logged));
}

// What the box now serves, and whether the chip acknowledges the select of address 0.
void BoxEngine::frame_status(I2cMaster& bus, Reply& reply) {
    reply.put(wire::frame_status, bus.now());
    reply.put(rate_code_, bus.now());
    reply.put(addressing_mode(), bus.now());
    const bool answers = bus.start(wire::frame_select(0, addressing_mode()));
    bus.stop();
    reply.put(answers ? wire::chip_answers : wire::no_chip, bus.now());
}

// The word address; in wide mode the bits above it went in the select.
void BoxEngine::send_frame_address(I2cMaster& bus, std::uint32_t address) {
    if (two_byte_mode_) bus.write(static_cast<std::uint8_t>((address >> 8) & 0xFF));
    bus.write(static_cast<std::uint8_t>(address & 0xFF));
}

// Repeated START + read select, count bytes acknowledged but the last, STOP; FFh for each
// byte when the chip does not acknowledge.
void BoxEngine::sequential_read(I2cMaster& bus, std::uint8_t select, unsigned count, Reply& reply) {
    if (!bus.start(static_cast<std::uint8_t>(select | wire::read_bit))) {
        bus.stop();
        for (unsigned i = 0; i < count; ++i) reply.put(wire::no_chip_byte, bus.now());
        return;
    }
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t cell = bus.pointer();
        const std::uint8_t value = bus.read(i + 1 < count ? Acknowledge::more : Acknowledge::last);
        reply.put(flaky_read(cell, value), bus.now());
    }
    bus.stop();
}

void BoxEngine::frame_read(I2cMaster& bus, Reply& reply) {
    const std::uint8_t form = addressing_mode();
    const std::uint32_t address = frame_address(pending_, form);
    const unsigned count = wire::count_of(frame_count_byte(pending_, form));
    const std::uint8_t select = wire::frame_select(address, form);
    if (!bus.start(select)) {
        bus.stop();
        for (unsigned i = 0; i < count; ++i) reply.put(wire::no_chip_byte, bus.now());
        return;
    }
    send_frame_address(bus, address);
    sequential_read(bus, select, count, reply);
}

// The page write, acknowledge polling for at most write_poll_limit_ms of bus time, then the
// read-back of the same bytes.
void BoxEngine::frame_write(I2cMaster& bus, Reply& reply) {
    const std::uint8_t form = addressing_mode();
    const std::uint32_t address = frame_address(pending_, form);
    const unsigned count = wire::write_count_of(frame_count_byte(pending_, form), form);
    const std::size_t data_at = wire::frame_header_length_in(form);
    const std::uint8_t select = wire::frame_select(address, form);
    bool selected = false;
    if (bus.start(select)) {
        send_frame_address(bus, address);
        for (std::size_t i = 0; i < count; ++i) bus.write(static_cast<std::uint8_t>(pending_[data_at + i]));
        bus.stop();
        const Duration poll = bus.bit_time() * 10;
        const long polls = poll > Duration::zero() ? std::chrono::milliseconds(wire::write_poll_limit_ms) / poll
                                                   : wire::max_write_polls;
        for (long i = 0; i < polls && !selected; ++i) selected = bus.start(select);
        if (!selected) {
            bus.stop();
            for (std::size_t i = 0; i < count; ++i) reply.put(wire::no_chip_byte, bus.now());
            return;
        }
    } else {
        bus.stop();
    }
    if (!selected && !bus.start(select)) {
        bus.stop();
        for (std::size_t i = 0; i < count; ++i) reply.put(wire::no_chip_byte, bus.now());
        return;
    }
    send_frame_address(bus, address);
    sequential_read(bus, select, count, reply);
}

}  // namespace cobaltine::sim
