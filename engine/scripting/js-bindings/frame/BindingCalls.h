#pragma once

// The shapes of a binding body. Each takes the call state, the binding's site (for its messages)
// and one or more candidates: plain functions (captureless lambdas) whose parameter types say how
// each argument converts and whose result type says how the result converts. A method candidate
// takes the native `this` first.
//
//   method          one signature: native `this`, exact count, every argument converted before the
//                   one check, call, result
//   methodDefaults  one signature whose trailing parameters have defaults: counts from Required up
//                   to the full count; missing arguments take the defaults given
//   methodOverloads candidates tried in order: one applies when the count matches and its
//                   arguments convert (stopping at the first that does not); none: the short count
//                   message, and the argument at which the candidate that came furthest stopped. An object argument goes first to the candidates that take it as what
//                   it is (an engine object, a record, a callback): a number, boolean or string
//                   parameter takes an object at a position where another candidate of the count
//                   takes one only when no candidate applies otherwise, so `(name, isRGBA,
//                   callback)` is not taken by `(name, format, isRGBA)` with the function a flag
//   static...       the same without a native `this`
//   getter, setter  accessor properties
//
// A result that does not convert, like an argument, gives the argument error after the call.
// Main thread only; nothing throws into script.

#include "scripting/js-bindings/frame/BindingArgs.h"
#include "scripting/js-bindings/frame/BindingClass.h"
#include "scripting/js-bindings/frame/BindingReport.h"
#include "scripting/js-bindings/frame/BindingResults.h"
#include "scripting/script-engine/Class.h"
#include "scripting/script-engine/Object.h"
#include "scripting/script-engine/State.h"
#include "scripting/script-engine/ValueEncoding.h"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace jsb {

// The native `this` when the call's `this` is a script object of cls (or of a class derived
// from it); otherwise reports the invalid native object and gives null.
void* checkedNativeThis(se::State& s, const Site& site, se::Class* cls);

template <typename T>
T* nativeThis(se::State& s, const Site& site, se::Class* cls)
{
    return static_cast<T*>(checkedNativeThis(s, site, cls));
}

// Whether the call's `this` still carries its native object once the arguments are converted: a
// conversion can run script (a getter, valueOf) that destroys the very object the call is on.
// Otherwise reports the invalid native object.
bool nativeThisOutlivedArguments(se::State& s, const Site& site);

namespace detail {

template <typename T>
struct IsChecked : std::false_type {};
template <typename R>
struct IsChecked<Checked<R>> : std::true_type {};
template <typename T>
struct IsSingleton : std::false_type {};
template <typename T>
struct IsSingleton<Singleton<T>> : std::true_type {};

// Stores a call's result: a number, a boolean, a record of numbers made straight in the machine or
// a singleton's rooted object, anything else in s.rval(); false (with the argument error) when it
// does not convert.
template <typename T>
bool storeResult(se::State& s, const Site& site, const T& result)
{
    if constexpr (std::is_arithmetic<T>::value) {
        JSValueRef made = nullptr;
        if constexpr (std::is_same<T, bool>::value) {
            made = se::internal::makeBooleanValue(result);
        } else {
            made = se::internal::makeNumberValue(static_cast<double>(result));
        }
        if (made) {
            s.setScriptResult(made);
            return true;
        }
        return ResultConverter<T>::convert(result, &s.rval()) || reportArgumentError(site);
    } else if constexpr (RecordResult<T>::value) {
        JSObjectRef record = RecordResult<T>::make(result);
        if (!record) {
            return reportArgumentError(site);
        }
        s.setScriptResult(record);
        return true;
    } else if constexpr (IsSingleton<T>::value) {
        // Handed out before in this run: its rooted object goes straight back.
        if (JSObjectRef kept = result.native ? rootedSingletonObject(result.native) : nullptr) {
            s.setScriptResult(kept);
            return true;
        }
        return ResultConverter<T>::convert(result, &s.rval()) || reportArgumentError(site);
    } else {
        if (!ResultConverter<T>::convert(result, &s.rval())) {
            return reportArgumentError(site);
        }
        return true;
    }
}

// Calls and stores the result; false (with the argument error) when the call was refused or its
// result does not convert.
template <typename R, typename Call>
bool callAndStore(se::State& s, const Site& site, Call&& call)
{
    if constexpr (std::is_void<R>::value) {
        call();
        return true;
    } else if constexpr (IsChecked<std::decay_t<R>>::value) {
        std::decay_t<R> checked = call();
        if (!checked.ok) {
            return reportArgumentError(site);
        }
        if constexpr (!std::is_same<std::decay_t<R>, Checked<void>>::value) {
            return storeResult<std::decay_t<decltype(checked.value)>>(s, site, checked.value);
        }
        return true;
    } else {
        auto&& result = call();
        return storeResult<std::decay_t<R>>(s, site, result);
    }
}

// Converts the first `count` arguments, all of them, then answers whether every one converted.
template <typename Tuple, size_t... I>
bool convertAll(se::State& s, Tuple& values, size_t count, std::index_sequence<I...>)
{
    const se::ValueArray& args = s.args();
    bool ok = true;
    ((ok = (I >= count || ArgConverter<std::tuple_element_t<I, Tuple>>::convert(s, args[I], &std::get<I>(values)))
           && ok),
     ...);
    return ok;
}

// The argument positions (bit i for argument i) at which a candidate of count arguments takes an
// object as what it is; none for a candidate of another count.
template <typename... P>
unsigned objectSlots(size_t count)
{
    unsigned slots = 0;
    unsigned bit = 1;
    if (count == sizeof...(P)) {
        ((slots |= TakesObject<std::decay_t<P>>::value ? bit : 0u, bit <<= 1), ...);
    }
    return slots;
}
template <typename Self, typename R, typename... P>
unsigned methodObjectSlots(R (*)(Self*, P...), size_t count)
{
    return objectSlots<P...>(count);
}
template <typename R, typename... P>
unsigned staticObjectSlots(R (*)(P...), size_t count)
{
    return objectSlots<P...>(count);
}

// Whether an argument is an object that a scalar parameter would convert at a claimed position.
template <typename T>
bool leftToAnotherCandidate(const se::Value& v, unsigned claimed, size_t index)
{
    return TakesScalar<T>::value && (claimed >> index & 1u) && v.isObject();
}

// The argument error of arguments that convertAll refused: it names the first whose refusal has
// words (RefusalWords), else it is the bare one.
template <typename Tuple, size_t... I>
bool reportRefusedArguments(se::State& s, const Site& site, size_t count, std::index_sequence<I...>)
{
    std::string words;
    size_t position = 0;
    (void)((I < count && !(words = RefusalWords<std::tuple_element_t<I, Tuple>>::of(s.args()[I])).empty()
            && (position = I + 1)) || ...);
    return position ? reportRefusedArgument(site, position, words) : reportArgumentError(site);
}

// Notes where a candidate stopped, when it came further than every candidate before it.
template <typename T>
void noteMismatch(size_t index, ArgumentMismatch* mismatch)
{
    if (index + 1 <= mismatch->position) {
        return;
    }
    *mismatch = ArgumentMismatch{index + 1, ArgumentShape<T>::expected};
    if (ArgumentShape<T>::record) {
        const RecordMiss miss = lastRecordMiss();
        mismatch->key = miss.key;
        mismatch->keyPresent = miss.present;
    }
}

// Converts one argument: false when it is an object at a claimed position (objectSlots) where this
// candidate takes a scalar, or when it does not convert (noted in mismatch).
template <typename T>
bool convertCandidateArgument(se::State& s, const se::Value& v, T* out, unsigned claimed, size_t index,
                              ArgumentMismatch* mismatch)
{
    if (leftToAnotherCandidate<T>(v, claimed, index)) {
        return false;
    }
    if (ArgConverter<T>::convert(s, v, out)) {
        return true;
    }
    noteMismatch<T>(index, mismatch);
    return false;
}

// Converts every argument in order and stops at the first that does not convert.
template <typename Tuple, size_t... I>
bool convertUntilFailure(se::State& s, Tuple& values, [[maybe_unused]] unsigned claimed,
                         [[maybe_unused]] ArgumentMismatch* mismatch, std::index_sequence<I...>)
{
    const se::ValueArray& args = s.args();
    return (convertCandidateArgument(s, args[I], &std::get<I>(values), claimed, I, mismatch) && ...);
}

template <size_t First, typename Tuple, typename... D, size_t... K>
void assignDefaults(Tuple& values, std::index_sequence<K...>, D&&... defaults)
{
    ((std::get<First + K>(values) = std::forward<D>(defaults)), ...);
}

// An argument as the call takes it: moved, except a callback, which stays to be settled after it.
template <typename T>
T&& passed(T& value)
{
    return std::move(value);
}
template <typename Signature, Tie tie>
const Callback<Signature, tie>& passed(Callback<Signature, tie>& callback)
{
    return callback;
}

// After the call, the native has its callbacks: a function that belongs to what the call made is
// tied to it, and every hold is sealed.
template <typename T>
void settle(se::State&, T&)
{
}
template <typename Signature, Tie tie>
void settle(se::State& s, Callback<Signature, tie>& callback)
{
    if (tie == Tie::Result && s.rval().isObject()) {
        callback.hold.tieTo(s.rval().toObject());
    }
    callback.hold.seal();
}

template <typename Self, typename R, typename... P, size_t... I>
bool invokeMethod(se::State& s, const Site& site, Self* self, R (*fn)(Self*, P...), std::tuple<P...>& values,
                  std::index_sequence<I...>)
{
    const bool ok = callAndStore<R>(s, site, [&] { return fn(self, passed(std::get<I>(values))...); });
    (settle(s, std::get<I>(values)), ...);
    return ok;
}

template <typename R, typename... P, size_t... I>
bool invokeStatic(se::State& s, const Site& site, R (*fn)(P...), std::tuple<P...>& values, std::index_sequence<I...>)
{
    const bool ok = callAndStore<R>(s, site, [&] { return fn(passed(std::get<I>(values))...); });
    (settle(s, std::get<I>(values)), ...);
    return ok;
}

// One overload candidate: true when it applied (ok then tells whether the call succeeded).
template <typename Self, typename R, typename... P>
bool tryMethod(se::State& s, const Site& site, Self* self, R (*fn)(Self*, P...), unsigned claimed,
               ArgumentMismatch* mismatch, bool* ok)
{
    if (s.args().size() != sizeof...(P)) {
        return false;
    }
    std::tuple<P...> values;
    if (!convertUntilFailure(s, values, claimed, mismatch, std::index_sequence_for<P...>())) {
        return false;
    }
    *ok = (sizeof...(P) == 0 || nativeThisOutlivedArguments(s, site))
          && invokeMethod(s, site, self, fn, values, std::index_sequence_for<P...>());
    return true;
}

template <typename R, typename... P>
bool tryStatic(se::State& s, const Site& site, R (*fn)(P...), unsigned claimed, ArgumentMismatch* mismatch, bool* ok)
{
    if (s.args().size() != sizeof...(P)) {
        return false;
    }
    std::tuple<P...> values;
    if (!convertUntilFailure(s, values, claimed, mismatch, std::index_sequence_for<P...>())) {
        return false;
    }
    *ok = invokeStatic(s, site, fn, values, std::index_sequence_for<P...>());
    return true;
}

// Builds the native object of a constructor from converted arguments and binds it.
template <typename T, typename... P, size_t... I>
void construct(se::State& s, T* (*make)(P...), std::tuple<P...>& values, std::index_sequence<I...>)
{
    bindConstructed(s, make(passed(std::get<I>(values))...));
    (settle(s, std::get<I>(values)), ...);
}

// One constructor candidate: true when it applied, the native object then bound.
template <typename T, typename... P>
bool tryConstruct(se::State& s, T* (*make)(P...), unsigned claimed, ArgumentMismatch* mismatch)
{
    if (s.args().size() != sizeof...(P)) {
        return false;
    }
    std::tuple<P...> values;
    if (!convertUntilFailure(s, values, claimed, mismatch, std::index_sequence_for<P...>())) {
        return false;
    }
    construct(s, make, values, std::index_sequence_for<P...>());
    return true;
}

} // namespace detail

template <typename Self, typename R, typename... P>
bool method(se::State& s, const Site& site, se::Class* cls, R (*fn)(Self*, P...))
{
    Self* self = nativeThis<Self>(s, site, cls);
    if (!self) {
        return false;
    }
    const size_t count = s.args().size();
    if (count != sizeof...(P)) {
        return reportWrongCount(site, count, sizeof...(P));
    }
    std::tuple<P...> values;
    if (!detail::convertAll(s, values, count, std::index_sequence_for<P...>())) {
        return detail::reportRefusedArguments<std::tuple<P...>>(s, site, count, std::index_sequence_for<P...>());
    }
    if (count > 0 && !nativeThisOutlivedArguments(s, site)) {
        return false;
    }
    return detail::invokeMethod(s, site, self, fn, values, std::index_sequence_for<P...>());
}

template <size_t Required, typename Self, typename R, typename... P, typename... D>
bool methodDefaults(se::State& s, const Site& site, se::Class* cls, R (*fn)(Self*, P...), D&&... defaults)
{
    static_assert(Required + sizeof...(D) == sizeof...(P), "one default per optional parameter");
    Self* self = nativeThis<Self>(s, site, cls);
    if (!self) {
        return false;
    }
    const size_t count = s.args().size();
    if (count < Required || count > sizeof...(P)) {
        return reportWrongCount(site, count, sizeof...(P));
    }
    std::tuple<P...> values;
    detail::assignDefaults<Required>(values, std::index_sequence_for<D...>(), std::forward<D>(defaults)...);
    if (!detail::convertAll(s, values, count, std::index_sequence_for<P...>())) {
        return detail::reportRefusedArguments<std::tuple<P...>>(s, site, count, std::index_sequence_for<P...>());
    }
    if (count > 0 && !nativeThisOutlivedArguments(s, site)) {
        return false;
    }
    return detail::invokeMethod(s, site, self, fn, values, std::index_sequence_for<P...>());
}

template <typename Self, typename... Fn>
bool methodOverloads(se::State& s, const Site& site, se::Class* cls, Fn... candidates)
{
    Self* self = nativeThis<Self>(s, site, cls);
    if (!self) {
        return false;
    }
    const unsigned claimed = (detail::methodObjectSlots(candidates, s.args().size()) | ...);
    bool ok = false;
    ArgumentMismatch mismatch;
    const bool applied = (detail::tryMethod(s, site, self, candidates, claimed, &mismatch, &ok) || ...)
                         || (claimed && (detail::tryMethod(s, site, self, candidates, 0u, &mismatch, &ok) || ...));
    return applied ? ok : reportNoOverload(site, s.args().size(), mismatch);
}

template <typename R, typename... P>
bool staticFunction(se::State& s, const Site& site, R (*fn)(P...))
{
    const size_t count = s.args().size();
    if (count != sizeof...(P)) {
        return reportWrongCount(site, count, sizeof...(P));
    }
    std::tuple<P...> values;
    if (!detail::convertAll(s, values, count, std::index_sequence_for<P...>())) {
        return detail::reportRefusedArguments<std::tuple<P...>>(s, site, count, std::index_sequence_for<P...>());
    }
    return detail::invokeStatic(s, site, fn, values, std::index_sequence_for<P...>());
}

template <size_t Required, typename R, typename... P, typename... D>
bool staticDefaults(se::State& s, const Site& site, R (*fn)(P...), D&&... defaults)
{
    static_assert(Required + sizeof...(D) == sizeof...(P), "one default per optional parameter");
    const size_t count = s.args().size();
    if (count < Required || count > sizeof...(P)) {
        return reportWrongCount(site, count, sizeof...(P));
    }
    std::tuple<P...> values;
    detail::assignDefaults<Required>(values, std::index_sequence_for<D...>(), std::forward<D>(defaults)...);
    if (!detail::convertAll(s, values, count, std::index_sequence_for<P...>())) {
        return detail::reportRefusedArguments<std::tuple<P...>>(s, site, count, std::index_sequence_for<P...>());
    }
    return detail::invokeStatic(s, site, fn, values, std::index_sequence_for<P...>());
}

template <typename... Fn>
bool staticOverloads(se::State& s, const Site& site, Fn... candidates)
{
    const unsigned claimed = (detail::staticObjectSlots(candidates, s.args().size()) | ...);
    bool ok = false;
    ArgumentMismatch mismatch;
    const bool applied = (detail::tryStatic(s, site, candidates, claimed, &mismatch, &ok) || ...)
                         || (claimed && (detail::tryStatic(s, site, candidates, 0u, &mismatch, &ok) || ...));
    return applied ? ok : reportNoOverload(site, s.args().size(), mismatch);
}

// A script constructor that builds the native object from its arguments: all of them converted
// before the one check, a missing one failing; surplus ones only reach "_ctor".
template <typename T, typename... P>
bool constructFrom(se::State& s, const Site& site, T* (*make)(P...))
{
    std::tuple<P...> values;
    const size_t given = std::min(s.args().size(), sizeof...(P));
    const bool converted = detail::convertAll(s, values, given, std::index_sequence_for<P...>());
    if (!converted || given < sizeof...(P)) {
        return reportArgumentError(site);
    }
    detail::construct(s, make, values, std::index_sequence_for<P...>());
    return true;
}

// A script constructor with one signature per argument count: the first candidate whose count
// matches and whose arguments convert builds the native object; none gives the short count message
// and no native object.
template <typename... Make>
bool constructOverloads(se::State& s, const Site& site, Make... candidates)
{
    const unsigned claimed = (detail::staticObjectSlots(candidates, s.args().size()) | ...);
    ArgumentMismatch mismatch;
    if ((detail::tryConstruct(s, candidates, claimed, &mismatch) || ...)
        || (claimed && (detail::tryConstruct(s, candidates, 0u, &mismatch) || ...))) {
        return true;
    }
    return reportNoOverload(site, s.args().size(), mismatch);
}

// Getters ignore their arguments.
template <typename Self, typename R>
bool getter(se::State& s, const Site& site, se::Class* cls, R (*fn)(Self*))
{
    Self* self = nativeThis<Self>(s, site, cls);
    if (!self) {
        return false;
    }
    return detail::callAndStore<R>(s, site, [&] { return fn(self); });
}

// The new value is the first argument; a missing one does not convert.
template <typename Self, typename V>
bool setter(se::State& s, const Site& site, se::Class* cls, void (*fn)(Self*, V))
{
    Self* self = nativeThis<Self>(s, site, cls);
    if (!self) {
        return false;
    }
    V value{};
    if (s.args().empty() || !ArgConverter<V>::convert(s, s.args()[0], &value)) {
        return reportNewValueError(site);
    }
    if (!nativeThisOutlivedArguments(s, site)) {
        return false;
    }
    fn(self, std::move(value));
    return true;
}

} // namespace jsb
