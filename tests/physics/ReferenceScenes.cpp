/*
 * Turns the text of a reference folder into data and into live Box2D worlds. One reader splits
 * scenes.txt into named scenes, another gathers the recorded numbers of box2d-2.3.txt under scene
 * name, step and index, so both sides meet on the scene's name. The builder then carries out a
 * scene's lines in file order through the Box2D layer. That order matters: the world has to come
 * before its bodies, and a body before the shapes that hang on it.
 */
#include "ReferenceScenes.h"

#include "ReferenceJoints.h"

#include "editor-support/box2d/BodyOperations.h"
#include "editor-support/box2d/ShapeCompat.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qf::test {

namespace {

// The fixture numbers that end every shape line: friction, restitution, density, is-sensor.
b2FixtureDef fixtureDef(std::istringstream& in)
{
    b2FixtureDef def;
    int sensor = 0;
    in >> def.friction >> def.restitution >> def.density >> sensor;
    // Read through an int, so that any number other than 0 makes a sensor.
    def.isSensor = sensor != 0;
    return def;
}

// Takes exactly count pairs and leaves the stream at the word after them, which is where
// fixtureDef goes on reading. The count must not be negative.
std::vector<b2Vec2> readPoints(std::istringstream& in, int count)
{
    std::vector<b2Vec2> points(static_cast<size_t>(count));
    for (b2Vec2& point : points) {
        in >> point.x >> point.y;
    }
    return points;
}

} // namespace

void PrintTo(const ReferenceScene& scene, std::ostream* out)
{
    *out << '"' << scene.name << '"';
}

std::vector<ReferenceScene> readReferenceScenes(const std::string& folder)
{
    std::vector<ReferenceScene> scenes;
    // A file that can't be opened gives no lines and so an empty list, which
    // expectNumbersForEveryScene turns into a failure.
    std::ifstream in(folder + "/scenes.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("S ", 0) == 0) {
            scenes.push_back({line.substr(2), {}});
        } else if (!line.empty() && !scenes.empty()) {
            // Blank lines, and lines before the first "S" line, belong to no scene and are
            // dropped.
            scenes.back().lines.push_back(line);
        }
    }
    return scenes;
}

// gtest takes only letters, digits and underscores here, so other characters are cut and the next
// letter is raised: "two boxes-3" becomes "TwoBoxes3". Names that differ only in the characters
// cut would clash.
std::string referenceSceneTestName(const ::testing::TestParamInfo<ReferenceScene>& info)
{
    std::string name;
    bool upper = true;
    for (const char c : info.param.name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

ReferenceRows readReferenceRows(const std::string& folder, char tag)
{
    ReferenceRows rows;
    std::ifstream in(folder + "/box2d-2.3.txt");
    std::string line;
    while (std::getline(in, line)) {
        // The last bar ends the name, so a scene's name may hold bars itself.
        const size_t bar = line.rfind('|');
        if (line.size() < 2 || line[0] != tag || line[1] != ' ' || bar == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(bar + 1));
        int step = 0;
        int index = 0;
        rest >> step >> index;
        // With tag 'V', "V box|3 1 0.5" has its bar at 5: the name is the 3 characters from 2,
        // "box", and 0.5 goes to step 3, index 1. The entry is made even if no number follows, and
        // a repeated key appends to the same row.
        std::vector<float>& numbers = rows[line.substr(2, bar - 2)][step][index];
        for (std::string word; rest >> word;) {
            char* end = nullptr;
            const float number = std::strtof(word.c_str(), &end);
            // Only a word that strtof used up to its end counts, so "2x" is left out while "nan"
            // and "inf" are kept as values.
            if (*end == '\0') {
                numbers.push_back(number);
            }
        }
    }
    return rows;
}

BuiltScene buildReferenceScene(const ReferenceScene& scene)
{
    BuiltScene built;
    for (const std::string& line : scene.lines) {
        std::istringstream in(line.substr(2));
        // Declared outside the switch because shape points at one of them until createFixture
        // below has run.
        b2PolygonShape box;
        b2CircleShape circle;
        b2ChainShape chain;
        b2EdgeShape edge;
        const b2Shape* shape = nullptr;
        switch (line[0]) {
        case 'A':
            // Here continue moves on to the scene's next line; only the four shape cases break out
            // to the fixture code after the switch.
            continue;
        case 'J':
            EXPECT_TRUE(makeReferenceJoint(built, line.substr(2))) << line;
            continue;
        case 'G': {
            b2Vec2 gravity;
            in >> gravity.x >> gravity.y;
            built.world = std::make_unique<box2d::World>(gravity);
            continue;
        }
        case 'B': {
            b2BodyDef def;
            int type = 0;
            int bullet = 0;
            int fixedRotation = 0;
            in >> type >> def.position.x >> def.position.y >> def.angle >> def.linearVelocity.x >>
                def.linearVelocity.y >> def.angularVelocity >> bullet >> fixedRotation;
            // Box2D's numbering: 0 static, 1 kinematic, 2 dynamic.
            def.type = static_cast<b2BodyType>(type);
            def.bullet = bullet != 0;
            def.fixedRotation = fixedRotation != 0;
            built.bodies.push_back(built.world->CreateBody(&def));
            continue;
        }
        case 'C': {
            int count = 0;
            in >> count;
            const std::vector<b2Vec2> points = readPoints(in, count);
            EXPECT_TRUE(box2d::createChain(chain, points.data(), count)) << line;
            shape = &chain;
            break;
        }
        case 'E': {
            const std::vector<b2Vec2> points = readPoints(in, 2);
            EXPECT_TRUE(box2d::setEdge(edge, points[0], points[1])) << line;
            shape = &edge;
            break;
        }
        case 'P': {
            float hx = 0;
            float hy = 0;
            b2Vec2 centre;
            float angle = 0;
            in >> hx >> hy >> centre.x >> centre.y >> angle;
            EXPECT_TRUE(box2d::setPolygonAsBox(box, hx, hy, centre, angle)) << line;
            shape = &box;
            break;
        }
        case 'R': {
            float radius = 0;
            b2Vec2 centre;
            in >> radius >> centre.x >> centre.y;
            EXPECT_TRUE(box2d::setCircle(circle, centre, radius)) << line;
            shape = &circle;
            break;
        }
        default:
            ADD_FAILURE() << "unknown scene line: " << line;
            continue;
        }
        // The shape's case has read its own words, so the stream now stands at the four fixture
        // numbers.
        b2FixtureDef def = fixtureDef(in);
        def.shape = shape;
        b2Fixture* fixture = box2d::createFixture(built.bodies.back(), &def);
        EXPECT_NE(fixture, nullptr) << line;
        // A refused fixture is stored as null, which keeps the later ones at their index.
        built.fixtures[built.bodies.back()].push_back(fixture);
    }
    return built;
}

} // namespace qf::test
