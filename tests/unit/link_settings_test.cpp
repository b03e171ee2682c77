#include "services/link_settings.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "services/failure.hpp"

namespace cobaltine {
namespace {

using std::chrono::milliseconds;

TEST(LinkSettings, ProgrammerLinkText) {
    const LinkSettings s = parse_link_settings(":9600,N,8,1,DS100");
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.parity, 'N');
    EXPECT_EQ(s.data_bits, 8);
    EXPECT_EQ(s.stop_bits, 1);
    EXPECT_EQ(s.dsr_timeout, milliseconds(100));
    EXPECT_EQ(s.cts_timeout, milliseconds(1000));
    EXPECT_EQ(s.dcd_timeout, milliseconds(0));
    EXPECT_EQ(s.open_timeout(), milliseconds(1000));
    EXPECT_EQ(s.receive_queue, 512u);
    EXPECT_EQ(s.transmit_queue, 512u);
    EXPECT_TRUE(s.rts_driven);
}

// Each case is named for what it shows; the name is also what a failure prints.
struct Good {
    const char* name;
    const char* text;
    int baud;
    char parity;
    int data_bits;
    int stop_bits;
    long cts_ms;
    long dsr_ms;
    long dcd_ms;
    long open_ms;
};

void PrintTo(const Good& g, std::ostream* os) { *os << g.name << " (" << g.text << ")"; }

template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

class GoodSettings : public ::testing::TestWithParam<Good> {};

TEST_P(GoodSettings, Parse) {
    const Good& g = GetParam();
    const LinkSettings s = parse_link_settings(g.text);
    EXPECT_EQ(s.baud, g.baud);
    EXPECT_EQ(s.parity, g.parity);
    EXPECT_EQ(s.data_bits, g.data_bits);
    EXPECT_EQ(s.stop_bits, g.stop_bits);
    EXPECT_EQ(s.cts_timeout.count(), g.cts_ms);
    EXPECT_EQ(s.dsr_timeout.count(), g.dsr_ms);
    EXPECT_EQ(s.dcd_timeout.count(), g.dcd_ms);
    EXPECT_EQ(s.open_timeout().count(), g.open_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoodSettings,
    ::testing::Values(Good{"no_colon", "9600,N,8,1,DS100", 9600, 'N', 8, 1, 1000, 100, 0, 1000},  // no colon
                      Good{"empty", "", 9600, 'N', 8, 1, 1000, 1000, 0, 10000},
                      Good{"colon_only", ":", 9600, 'N', 8, 1, 1000, 1000, 0, 10000},
                      Good{"even_7_bits_2_stops", ":1200,e,7,2", 1200, 'E', 7, 2, 1000, 1000, 0, 10000},
                      Good{"empty_fields_keep_defaults", ":,O,,2", 9600, 'O', 8, 2, 1000, 1000, 0,
                           10000},  // empty fields keep defaults
                      Good{"mark_5_bits", ":115200,M,5", 115200, 'M', 5, 1, 1000, 1000, 0, 10000},
                      Good{"space_6_bits", ":300,S,6,1", 300, 'S', 6, 1, 1000, 1000, 0, 10000},
                      Good{"options_right_after_baud", ":9600,DS0,CS", 9600, 'N', 8, 1, 0, 0, 0,
                           0},  // options right after the baud
                      Good{"dcd_watched", ":9600,N,8,1,CD500,DS100", 9600, 'N', 8, 1, 1000, 100, 500, 5000},
                      Good{"open_timeout_given", ":9600,N,8,1,DS100,OP250", 9600, 'N', 8, 1, 1000, 100, 0, 250},
                      Good{"open_timeout_zero", ":9600,N,8,1,OP0", 9600, 'N', 8, 1, 1000, 1000, 0, 0},
                      Good{"lower_case_options", ":9600,N,8,1,cs65535,ds", 9600, 'N', 8, 1, 65535, 0, 0, 0}),
    case_name<Good>);

TEST(LinkSettings, FlagsAndQueues) {
    const LinkSettings s = parse_link_settings(":9600,N,8,1,RS,RB1024,TB2048,BIN,PE");
    EXPECT_FALSE(s.rts_driven);
    EXPECT_EQ(s.receive_queue, 1024u);
    EXPECT_EQ(s.transmit_queue, 2048u);
}

struct Bad {
    const char* name;
    const char* text;
    const char* field;  // the field the failure names
};

void PrintTo(const Bad& b, std::ostream* os) { *os << b.name << " (" << b.text << ")"; }

class BadSettings : public ::testing::TestWithParam<Bad> {};

TEST_P(BadSettings, RefusedNamingTheField) {
    const Bad& b = GetParam();
    try {
        parse_link_settings(b.text);
        FAIL() << b.text << " was taken";
    } catch (const Failure& f) {
        EXPECT_EQ(f.text(), "Bad file name");
        EXPECT_NE(f.place().find("\"" + std::string(b.field) + "\""), std::string::npos) << f.place();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadSettings,
    ::testing::Values(
        Bad{"baud_not_supported", ":9601", "9601"}, Bad{"negative_baud", ":-9600", "-9600"},
        Bad{"space_before_baud", ": 9600", " 9600"},
        Bad{"baud_too_long", ":99999999999999999999", "99999999999999999999"}, Bad{"unknown_parity", ":9600,X", "X"},
        Bad{"parity_of_two_letters", ":9600,NE", "NE"}, Bad{"nine_data_bits", ":9600,N,9", "9"},
        Bad{"four_data_bits", ":9600,N,4", "4"}, Bad{"three_stop_bits", ":9600,N,8,3", "3"},
        Bad{"number_for_an_option", ":9600,N,8,1,7", "7"}, Bad{"empty_option", ":9600,N,8,1,", ""},
        Bad{"ds_too_large", ":9600,N,8,1,DS70000", "DS70000"}, Bad{"ds_not_a_number", ":9600,N,8,1,DS1x0", "DS1x0"},
        Bad{"ds_negative", ":9600,N,8,1,DS-5", "DS-5"}, Bad{"unknown_option", ":9600,N,8,1,XY5", "XY5"},
        Bad{"asc_refused", ":9600,N,8,1,ASC", "ASC"}, Bad{"lf_refused", ":9600,N,8,1,LF", "LF"},
        Bad{"ds_given_twice", ":9600,N,8,1,DS100,ds200", "ds200"}, Bad{"receive_queue_zero", ":9600,N,8,1,RB0", "RB0"},
        Bad{"transmit_queue_too_large", ":9600,N,8,1,TB40000", "TB40000"},
        Bad{"rs_with_number", ":9600,N,8,1,RS5", "RS5"}, Bad{"op_without_number", ":9600,N,8,1,OP", "OP"}),
    case_name<Bad>);

}  // namespace
}  // namespace cobaltine
