// Output writes whose body comes over the asset server's ticket road, as the
// page sends every body of 64 KiB or more: the command starts once the head
// has come, writes the body while it arrives and names the file only when it
// is whole, so a body that stops short leaves nothing in the workflow.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/asset_scope.hpp"
#include "host/asset_server.hpp"
#include "host/bulk_tickets.hpp"
#include "host/http_probe.hpp"
#include "shell/dispatch_fixture.hpp"
#include "support/temp_dir.hpp"

namespace zuvi::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class OutputWriteUpload : public DispatchFixture {
 protected:
  void SetUp() override {
    write_file(workflow_, "{}");
    host::AssetServerOptions options;
    options.tickets = tickets_;
    options.io_timeout = std::chrono::milliseconds(300);
    auto started = host::AssetServer::start(host::AssetScope::from_patterns({}), std::move(options));
    ASSERT_TRUE(started.has_value()) << started.error();
    server_ = std::move(*started);
  }

  [[nodiscard]] fs::path outputs() const { return dir_ / "Trip" / "outputs"; }

  // Accepts a write as the host does: its command starts on the body as it
  // arrives and its answer goes back over the upload's own request. The
  // command's answer text also reaches `answered`. Gives the ticket's target.
  std::string expect_write(const std::string& workflow, const std::string& name) {
    shell::Invocation invocation{
        "write_workflow_output_binary_file", {}, true, {{"x-workflow-output", json::array({workflow, name}).dump()}}};
    const std::string token = tickets_->expect_upload(
        [this, invocation = std::move(invocation)](std::shared_ptr<core::ByteSource> body,
                                                   host::BulkAnswerFn answer) mutable {
          invocation.body_stream = std::move(body);
          shell::invoke_handler(std::move(invocation), services_,
                                [this, answer = std::move(answer)](zuvi::CommandOutcome outcome) {
                                  answered_.set_value(outcome ? outcome->data : outcome.error());
                                  answer(host::http_answer(std::move(outcome)));
                                });
        });
    return ticket_target(*server_, token);
  }

  [[nodiscard]] std::string head(const std::string& target, std::size_t length) const {
    return post_head(server_->port(), target, length);
  }

  std::string answered() {
    auto future = answered_.get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return "<no answer>";
    return future.get();
  }

  TempDir dir_;
  fs::path workflow_ = dir_ / "Trip" / "Trip.zvw";
  std::promise<std::string> answered_;
  std::shared_ptr<host::BulkTickets> tickets_ = std::make_shared<host::BulkTickets>();
  std::unique_ptr<host::AssetServer> server_;
};

TEST_F(OutputWriteUpload, AWholeBodyIsStoredUnderItsFreeName) {
  write_file(outputs() / "render.mp4", "earlier");
  const std::string body = pattern_bytes(6 << 20);
  HttpProbe probe(server_->port());
  ASSERT_TRUE(probe.send(head(expect_write(workflow_.string(), "render.mp4"), body.size()) + body));
  const auto reply = probe.read_reply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(json::parse(reply->body), (json{{"path", (outputs() / "render_2.mp4").string()},
                                            {"name", "render_2.mp4"},
                                            {"kind", "video"},
                                            {"sizeBytes", body.size()}}));
  EXPECT_EQ(read_file(outputs() / "render_2.mp4"), body);
  EXPECT_EQ(read_file(outputs() / "render.mp4"), "earlier");
  EXPECT_EQ(entries_of(outputs()), (std::vector<std::string>{"render.mp4", "render_2.mp4"}));
}

// The peer stalls part-way, or goes away: the command sees the body break
// off, answers the system's words, and no file is left under any name.
TEST_F(OutputWriteUpload, ABodyThatStopsShortLeavesNothing) {
  const std::string body = pattern_bytes(4 << 20);
  {
    HttpProbe probe(server_->port());
    ASSERT_TRUE(probe.send(head(expect_write(workflow_.string(), "clip.mp4"), body.size()) + body.substr(0, 3 << 20)));
    const auto reply = probe.read_reply();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->body, "Connection timed out (os error 110)");
    EXPECT_EQ(reply->header("connection"), "close");
  }
  EXPECT_EQ(answered(), "Connection timed out (os error 110)");
  EXPECT_EQ(entries_of(outputs()), std::vector<std::string>{});

  answered_ = {};
  {
    HttpProbe probe(server_->port());
    ASSERT_TRUE(probe.send(head(expect_write(workflow_.string(), "clip.mp4"), body.size()) + body.substr(0, 1 << 20)));
  }
  EXPECT_EQ(answered(), "Connection reset by peer (os error 104)");
  EXPECT_EQ(entries_of(outputs()), std::vector<std::string>{});
}

// A write refused for its destination answers before it reads any of the
// body, and makes nothing; the page still gets the answer.
TEST_F(OutputWriteUpload, ADestinationOutsideAnyWorkflowIsRefusedBeforeTheBody) {
  const std::string scoped = "project|" + (dir_ / "Trip").string() + "|../Elsewhere/Elsewhere.zvw";
  write_file(dir_ / "Elsewhere" / "Elsewhere.zvw", "{}");
  const std::string body = pattern_bytes(2 << 20);
  HttpProbe probe(server_->port());
  ASSERT_TRUE(probe.send(head(expect_write(scoped, "a.png"), body.size()) + body.substr(0, 4096)));
  EXPECT_EQ(answered(), "Workflow path must stay inside the project root.");
  const auto reply = probe.read_reply();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->status, 400);
  EXPECT_EQ(reply->body, "Workflow path must stay inside the project root.");
  EXPECT_FALSE(fs::exists(outputs()));
  EXPECT_EQ(entries_of(dir_ / "Elsewhere"), std::vector<std::string>{"Elsewhere.zvw"});
}

}  // namespace
}  // namespace zuvi::test
