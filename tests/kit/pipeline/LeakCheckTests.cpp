// The leak checker of the sanitizer build passes over what JavaScriptCore itself holds when a
// script is left running at exit; a leak of our own inside a native function that a script
// calls must still be reported.
#include <JavaScriptCore/JavaScript.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define VELLUMBRY_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLUMBRY_CHECKS_LEAKS 1
#endif
#endif

namespace vellumbry {
namespace {

constexpr const char* plantVariable = "VELLUMBRY_PLANT_CALLBACK_LEAK";

// A native function that forgets what it allocated, as a careless script callback would.
JSValueRef plantedLeakCallback(JSContextRef context, JSObjectRef, JSObjectRef, std::size_t, const JSValueRef[],
    JSValueRef*)
{
    auto* forgotten = new std::array<char, 48>();
    forgotten->fill('x');
    return JSValueMakeNumber(context, static_cast<double>((*forgotten)[0]));
}

// Run only by the check below, in a program of its own: a script calls the leaking function.
TEST(LeakCheck, PlantsALeakInANativeCallback)
{
    if (std::getenv(plantVariable) == nullptr)
        GTEST_SKIP() << "runs in the child of ALeakInANativeCallbackIsReported";
    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    JSStringRef name = JSStringCreateWithUTF8CString("plant");
    JSObjectSetProperty(context, JSContextGetGlobalObject(context), name,
        JSObjectMakeFunctionWithCallback(context, name, plantedLeakCallback), kJSPropertyAttributeNone, nullptr);
    JSStringRef script = JSStringCreateWithUTF8CString("plant()");
    JSEvaluateScript(context, script, nullptr, nullptr, 1, nullptr);
    JSStringRelease(script);
    JSStringRelease(name);
    JSGlobalContextRelease(context);
}

TEST(LeakCheck, ALeakInANativeCallbackIsReported)
{
#ifndef VELLUMBRY_CHECKS_LEAKS
    GTEST_SKIP() << "only the sanitizer build checks for leaks";
#endif
    // The child inherits the suppressions the test runs with (tests/lsan.supp).
    const std::string command = std::string(plantVariable) + "=1 '" + std::filesystem::read_symlink("/proc/self/exe").string()
        + "' --gtest_filter=LeakCheck.PlantsALeakInANativeCallback 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    std::array<char, 4096> buffer {};
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), child))
        output.append(buffer.data(), read);
    const int status = ::pclose(child);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("LeakSanitizer: detected memory leaks"), std::string::npos) << output;
    EXPECT_NE(output.find("plantedLeakCallback"), std::string::npos) << output;
}

}  // namespace
}  // namespace vellumbry
