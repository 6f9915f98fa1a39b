-- The LÖVE side of the tilemark: a 960 × 640 window, unpaced (no vertical sync).
function love.conf(t)
    t.identity = "quillfen-tilemark"
    t.window.title = "tilemark (LÖVE)"
    t.window.width = 960
    t.window.height = 640
    t.window.vsync = 0
    t.window.depth = 0
    t.window.stencil = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.video = false
    t.modules.touch = false
end
