#include "scripting/script-engine/ConversionBuilders.h"

namespace conversion {

bool recordToSeval(std::initializer_list<RecordProperty> properties, se::Value* ret)
{
    const se::HandleObject obj(se::Object::createPlainObject());
    if (obj.isEmpty()) {
        ret->setUndefined();
        return false;
    }
    for (const RecordProperty& property : properties) {
        obj->setProperty(property.name, property.value);
    }
    // The root the handle took passes to ret, so no second protection is made.
    ret->setObject(obj.get(), true);
    return true;
}

bool isAnyTypedArray(const se::Object* obj)
{
    return obj->isTypedArray() || obj->getTypedArrayType() != se::Object::TypedArrayType::NONE;
}

bool mapKeysOf(const se::Value& v, std::vector<std::string>* keys)
{
    return v.isObject() && !isAnyTypedArray(v.toObject()) && v.toObject()->getAllKeys(keys);
}

} // namespace conversion
