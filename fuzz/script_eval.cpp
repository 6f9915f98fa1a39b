#include "ScriptFuzzSupport.h"

#include "platform/ios/ClassRuntime.h"
#include "scripting/script-engine/GlobalFunctions.h"
#include "scripting/script-engine/JavaScriptObjCBridge.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/ScriptEngine.h"
#include "scripting/script-engine/ScriptLoader.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kKey = "fuzz-key-0123456";
constexpr std::chrono::seconds kTimePerInput(1);

// Stops the input's scripts once its time is up, through the engine's stop request.
class InputTimeLimit {
public:
    InputTimeLimit()
        : _timer([this] {
              std::unique_lock<std::mutex> lock(_mutex);
              if (!_done.wait_for(lock, kTimePerInput, [this] { return _finished; })) {
                  se::ScriptEngine::requestTermination();
              }
          })
    {
    }

    ~InputTimeLimit()
    {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _finished = true;
        }
        _done.notify_one();
        _timer.join();
        se::ScriptEngine::cancelTermination();
    }

private:
    std::mutex _mutex;
    std::condition_variable _done;
    bool _finished = false;
    std::thread _timer;
};

void registerClasses()
{
    using qf::MethodSignature;
    using qf::RuntimeObject;
    using qf::RuntimeType;
    using qf::RuntimeValue;
    using Arguments = std::vector<RuntimeValue>;
    qf::RuntimeClass* cls = qf::ClassRuntime::getInstance()->registerClass("QFFuzz");
    cls->addClassMethod("echo:", MethodSignature{{RuntimeType::Object}, RuntimeType::Object},
                        [](const Arguments& a) { return a[0]; });
    cls->addClassMethod("sum:with:", MethodSignature{{RuntimeType::Int, RuntimeType::Double}, RuntimeType::Double},
                        [](const Arguments& a) { return RuntimeValue::real(RuntimeType::Double, a[0].toReal() + a[1].toReal()); });
    cls->addClassMethod("flag:", MethodSignature{{RuntimeType::Bool}, RuntimeType::Char},
                        [](const Arguments& a) { return a[0]; });
    cls->addClassMethod("bytes:::", MethodSignature{{RuntimeType::Char, RuntimeType::UnsignedShort, RuntimeType::Float},
                                                    RuntimeType::UnsignedLong},
                        [](const Arguments& a) { return RuntimeValue::integer(RuntimeType::UnsignedLong, a[0].toInteger() * a[1].toInteger()); });
    cls->addClassMethod("dictionary", MethodSignature{{}, RuntimeType::Object}, [](const Arguments&) {
        return RuntimeValue::object(RuntimeObject::dictionary({{"a", qf::Value(1)}}));
    });
    cls->addClassMethod("wide", MethodSignature{{}, RuntimeType::LongLong},
                        [](const Arguments&) { return RuntimeValue::integer(RuntimeType::LongLong, 1); });
    cls->addClassMethod("nothing", MethodSignature{{}, RuntimeType::Void}, [](const Arguments&) { return RuntimeValue(); });
}

void setUp()
{
    qf::fuzz::MemoryFileUtils* files = qf::fuzz::MemoryFileUtils::install();
    files->files["a.js"] = "var requiredA = (typeof requiredA === 'number' ? requiredA : 0) + 1;";
    files->files["b.jsc"] = qf::fuzz::encryptScript("var b = [1, 2, 3].map(function (x) { return x * 2; });", kKey);
    files->files["c.jsc"] = qf::fuzz::encryptScript("PK\x03\x04 not really an archive", kKey);
    files->files["d.jsc"] = "short";
    jsb_set_xxtea_key(kKey);
    jsb_init_file_operation_delegate();
    se::ScriptEngine::setStopChecks(true);
    registerClasses();
    // The machine of the last batch goes before the leak check at exit.
    std::atexit([] { se::ScriptEngine::getInstance()->cleanup(); });
}

// The process controls are not under test and would end the fuzzer's own process loop.
bool restrictMachine(se::Object* global)
{
    global->setProperty("close", se::Value::Undefined);
    global->setProperty("__restartVM", se::Value::Undefined);
    return se::ScriptEngine::getInstance()->evalString(qf::fuzz::hostileValuesScript(), -1, nullptr, "hostile.js");
}

// The input's first byte says how many native calls with hostile arguments come before its script
// (0 to 7); each call takes three bytes: the function with the argument count, and two values.
size_t callNativesWithHostileValues(const uint8_t* data, size_t size)
{
    constexpr size_t kBytesPerCall = 3;
    if (size == 0) {
        return 0;
    }
    const size_t calls = data[0] % 8;
    size_t used = 1;
    se::Object* global = se::ScriptEngine::getInstance()->getGlobalObject();
    se::Value call;
    if (!global->getProperty("__fuzzHostileCall", &call) || !call.isObject()) {
        return used;
    }
    for (size_t i = 0; i < calls && used + kBytesPerCall <= size; ++i, used += kBytesPerCall) {
        const uint8_t* bytes = data + used;
        se::ValueArray args;
        args.emplace_back(static_cast<uint32_t>(bytes[0] & 0x3f));
        args.emplace_back(static_cast<uint32_t>(bytes[1]));
        args.emplace_back(static_cast<uint32_t>(bytes[2]));
        args.emplace_back(static_cast<uint32_t>(bytes[0] >> 6));
        call.toObject()->call(args, nullptr);
    }
    return used;
}

} // namespace

// A machine serves a batch of inputs: a new one for every input would cost more than the script.
// A crash found late in a batch still reproduces from its input alone when it does not depend on
// what earlier inputs left behind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr unsigned kInputsPerMachine = 64;
    static const bool ready = (setUp(), true);
    static unsigned inputs = 0;
    (void)ready;
    se::ScriptEngine* engine = se::ScriptEngine::getInstance();
    if (!engine->isValid() || inputs++ % kInputsPerMachine == 0) {
        engine->cleanup();
        engine->addRegisterCallback(jsb_register_global_variables);
        engine->addRegisterCallback(register_javascript_bridge);
        engine->addRegisterCallback(restrictMachine);
        if (!engine->start()) {
            return 0;
        }
    }
    const InputTimeLimit limit;
    const size_t used = callNativesWithHostileValues(data, size);
    se::Value result;
    engine->evalString(reinterpret_cast<const char*>(data + used), static_cast<ssize_t>(size - used), &result, "fuzz.js");
    result.toStringForce();
    return 0;
}
