#include "support/program_under_test.hpp"

namespace cobaltine::e2e {

Options cobaltine_in(const std::string& folder, const std::string& com1, const std::string& com2,
                     std::vector<std::pair<std::string, std::string>> more_environment) {
    Options options;
    options.program = bin_path("cobaltine");
    options.environment = {{"COBALTINE_COM1", com1}, {"COBALTINE_COM2", com2}};
    for (auto& variable : more_environment) options.environment.push_back(std::move(variable));
    options.working_directory = folder;
    return options;
}

bool at_menu(const PtySession& p) {
    return p.row_text(22) == "Select which number:" && p.cursor() == std::pair{22, 22};
}

void quit_cleanly(PtySession& s) {
    s.send("q\r");
    const auto status = s.wait_exit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 0);
}

}  // namespace cobaltine::e2e
