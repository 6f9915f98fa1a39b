/*
 * Captures Box2D's dump as text and cuts single bodies or joints out of it by position.
 * worldDumpText lets the library write its file inside a fresh temporary folder, reads the file
 * back, then replaces joint fields with the values the layer keeps for them. bodyDumpText and
 * jointDumpText take a whole world dump and pick the block whose index matches the object's place
 * in the world's lists. A refused dump gives an empty string, which passes through these steps and
 * comes out empty.
 */
#include "DumpText.h"

#include "BridgeLog.h"
#include "JointLengths.h"
#include "JointLimits.h"
#include "JointSprings.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace qf::box2d {
namespace {

constexpr const char* kDumpFileName = "box2d_dump.inl";

// The top-level "{" ... "}" blocks of a dump, in order: the bodies, then the joints that are not
// gear joints, then the gear joints.
std::vector<std::string> topLevelBlocks(const std::string& text)
{
    std::vector<std::string> blocks;
    std::istringstream lines(text);
    std::string line;
    std::string block;
    bool inside = false;
    while (std::getline(lines, line)) {
        // Only an unindented brace counts, so the indented braces of fixtures nested in a body do
        // not start or end a block.
        if (!inside && line == "{") {
            inside = true;
            block.clear();
        }
        if (inside) {
            block += line;
            block += '\n';
            if (line == "}") {
                blocks.push_back(block);
                inside = false;
            }
        }
    }
    return blocks;
}

std::string blockAt(const std::string& text, int index)
{
    const std::vector<std::string> blocks = topLevelBlocks(text);
    return index >= 0 && index < static_cast<int>(blocks.size()) ? blocks[static_cast<size_t>(index)] : std::string();
}

// A joint's place among the dump's blocks.
int jointBlockIndex(b2World* world, const b2Joint* wanted)
{
    // Bodies fill the first places. With 3 bodies, a gear joint listed first and a revolute joint
    // second, the revolute joint gets 3 and the gear joint 4, as gear joints are counted in the
    // second pass.
    int index = world->GetBodyCount();
    for (int pass = 0; pass < 2; ++pass) {
        const bool gears = pass == 1;
        for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
            if ((joint->GetType() == e_gearJoint) != gears) {
                continue;
            }
            if (joint == wanted) {
                return index;
            }
            ++index;
        }
    }
    return -1;
}

std::string number(float value)
{
    char text[32];
    // Nine significant digits are enough to read back the same float.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Puts value in the line "  jd.<field> = <value>;" of a joint's block.
void setField(std::string& block, const char* field, const std::string& value)
{
    // The prefix is part of the key, so a search for length does not stop at jd.minLength. A field
    // the block lacks leaves it unchanged.
    const std::string key = std::string("  jd.") + field + " = ";
    const size_t at = block.find(key);
    const size_t end = at == std::string::npos ? at : block.find(';', at);
    if (end != std::string::npos) {
        block.replace(at + key.size(), end - at - key.size(), value);
    }
}

// Box2D dumps the limits and lengths the layer drives a joint with in each step; 2.3's own stand in
// the joint's definition (JointLimits.h, JointLengths.h).
std::string asDefined(b2Joint* joint, std::string block)
{
    switch (joint->GetType()) {
    case e_revoluteJoint:
    case e_prismaticJoint: {
        const bool revolute = joint->GetType() == e_revoluteJoint;
        setField(block, "enableLimit", isLimitEnabled(joint) ? "bool(1)" : "bool(0)");
        setField(block, revolute ? "lowerAngle" : "lowerTranslation", number(lowerLimit(joint)));
        setField(block, revolute ? "upperAngle" : "upperTranslation", number(upperLimit(joint)));
        break;
    }
    case e_distanceJoint:
        if (isRopeJoint(joint)) {
            setField(block, "length", number(ropeMaxLength(joint)));
            setField(block, "maxLength", number(ropeMaxLength(joint)));
        } else {
            setField(block, "length", number(length(joint)));
            // Without a spring the joint holds one fixed length, so both bounds are that length;
            // with one, the dumped bounds stay.
            if (springOf(joint).frequencyHz <= 0.0f) {
                setField(block, "minLength", number(length(joint)));
                setField(block, "maxLength", number(length(joint)));
            }
        }
        break;
    default:
        break;
    }
    return block;
}

std::string withJointsAsDefined(b2World* world, std::string text)
{
    const std::vector<std::string> blocks = topLevelBlocks(text);
    for (b2Joint* joint = world->GetJointList(); joint; joint = joint->GetNext()) {
        const int index = jointBlockIndex(world, joint);
        if (index < 0 || index >= static_cast<int>(blocks.size())) {
            continue;
        }
        // The block comes from the text as dumped, and a replacement changes field values without
        // adding or removing blocks, so the indices hold for the joints that follow.
        const std::string& block = blocks[static_cast<size_t>(index)];
        const size_t at = text.find(block);
        if (at != std::string::npos) {
            text.replace(at, block.size(), asDefined(joint, block));
        }
    }
    return text;
}

} // namespace

std::string worldDumpText(b2World* world)
{
    if (!world || world->IsLocked()) {
        logRefusal("Box2D: Dump refused: no world, or the world is locked inside its step");
        return {};
    }
    char folder[] = "/tmp/qf-box2d-dump-XXXXXX";
    if (!mkdtemp(folder)) {
        logRefusal("Box2D: Dump failed: no temporary folder");
        return {};
    }
    // A descriptor of the current folder brings the process back with fchdir without needing its
    // path.
    const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string text;
    if (previous >= 0 && chdir(folder) == 0) {
        world->Dump();
        if (fchdir(previous) != 0) {
            logRefusal("Box2D: Dump could not return to the working folder");
        }
        const std::string path = std::string(folder) + "/" + kDumpFileName;
        std::ifstream file(path, std::ios::binary);
        std::ostringstream contents;
        contents << file.rdbuf();
        text = contents.str();
        // rmdir removes only an empty folder, so the file has to go first.
        std::remove(path.c_str());
    } else {
        logRefusal("Box2D: Dump failed: cannot switch folders");
    }
    if (previous >= 0) {
        close(previous);
    }
    rmdir(folder);
    return withJointsAsDefined(world, text);
}

std::string bodyDumpText(b2Body* body)
{
    if (!body) {
        return {};
    }
    b2World* world = body->GetWorld();
    // Box2D dumps bodies in list order, so the second body in the list has index 1.
    int index = 0;
    for (b2Body* other = world->GetBodyList(); other && other != body; other = other->GetNext()) {
        ++index;
    }
    return blockAt(worldDumpText(world), index);
}

std::string jointDumpText(b2Joint* joint)
{
    if (!joint) {
        return {};
    }
    b2World* world = joint->GetBodyA()->GetWorld();
    // An empty dump has no blocks, so a locked world gives an empty string here whatever the
    // index.
    return blockAt(worldDumpText(world), jointBlockIndex(world, joint));
}

void writeDump(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void dumpBody(b2Body* body)
{
    // A null body gives empty text, so nothing is printed.
    writeDump(bodyDumpText(body));
}

void dumpJoint(b2Joint* joint)
{
    writeDump(jointDumpText(joint));
}

} // namespace qf::box2d
