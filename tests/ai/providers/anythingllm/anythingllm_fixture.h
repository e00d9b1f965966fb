// Shared pieces of the AnythingLLM and HuggingFace client tests: a fake service started from
// tests/ai/providers/peers/<script>, and a port nothing listens on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/plain_text.h"
#include "json/json.h"
#include "net/http_request.h"
#include "net/http_state.h"
#include "support/fake_service.h"
#include "support/test_env.h"

namespace fakepeer {

using testenv::Canon;
using testenv::ClosedPort;
using testenv::Contains;
using testenv::InitJson;
using Request = testenv::FakeRequest;

// One fake per script and test program, started on first use.
class Fake : public testenv::FakeService {
  public:
    explicit Fake(const std::string& script) : FakeService("tests/ai/providers/peers/" + script) {}
};

}  // namespace fakepeer
