-- The textmark's workloads in LÖVE, for comparison only (see ../Workloads.h and ../main.js): 200
-- labels printed with `love.graphics.print` (DejaVu Sans 18, or the generated bitmap font; text
-- changing every frame or fixed; a black shadow printed 2 pixels off first), or 20 particle systems of
-- 500 particles. Every update is given 1/60 s. 180 frames of warm-up, then 300 frames timed from the
-- start of one frame to the start of the next (update, draw, present). LÖVE gathers what is drawn and
-- hands it to GL when the batch must end, at the latest at present: draw_ms is the drawing calls, and
-- submit_ms the hand-over of the batch that ends the draw (love.graphics.flushBatch), which is the
-- GL work the engine's own draw calls pay inside its engine_ms. Prints one line:
--   love workload=NAME frames=300 median_frame_ms=… p95_frame_ms=… update_ms=… draw_ms=… submit_ms=…
-- Run: love <this folder> NAME ASSET_FOLDER TRUETYPE_FILE (the runner writes the asset folder).

local kHeight = 640
local kLabels, kColumns, kFirstNumber = 200, 7, 1000
local kWarmUp, kMeasured = 180, 300
local kStep = 1 / 60

-- A file from outside the game, copied into its save folder, where LÖVE's loaders look.
local function adopt(path, name)
    local file = assert(io.open(path, "rb"))
    local contents = file:read("*a")
    file:close()
    assert(love.filesystem.write(name, contents))
    return name
end

local function percentile(samples, fraction)
    local sorted = {}
    for i = 1, #samples do sorted[i] = samples[i] end
    table.sort(sorted)
    local index = math.min(#sorted, math.floor(fraction * #sorted) + 1)
    return sorted[index] or 0
end

local function labelCorner(i)
    return 2 + (i % kColumns) * 137, 2 + math.floor(i / kColumns) * 22
end

local function labelsScene(workload, assets, trueType)
    local font
    if workload:find("^ttf") then
        font = love.graphics.newFont(adopt(trueType, "DejaVuSans.ttf"), 18)
    else
        adopt(assets .. "/textmark.png", "textmark.png")
        font = love.graphics.newFont(adopt(assets .. "/textmark.fnt", "textmark.fnt"))
    end
    love.graphics.setFont(font)
    love.graphics.setBlendMode("alpha")
    local changing = workload:find("changing") ~= nil
    local shadow = workload == "bmfont-shadow"
    local number = kFirstNumber
    local texts = {}
    local scene = {}
    function scene.update()
        if changing or #texts == 0 then
            if changing and #texts > 0 then number = number + 1 end
            for i = 0, kLabels - 1 do
                texts[i] = "Label " .. i .. ": " .. number
            end
        end
    end
    function scene.draw()
        for i = 0, kLabels - 1 do
            local x, y = labelCorner(i)
            if shadow then
                love.graphics.setColor(0, 0, 0, 1)
                love.graphics.print(texts[i], x + 2, y + 2)
                love.graphics.setColor(1, 1, 1, 1)
            end
            love.graphics.print(texts[i], x, y)
        end
    end
    return scene
end

local function particlesScene(assets)
    local image = love.graphics.newImage(adopt(assets .. "/spark.png", "spark.png"))
    local systems = {}
    for i = 0, 19 do
        local system = love.graphics.newParticleSystem(image, 500)
        system:setEmissionRate(250)
        system:setEmitterLifetime(-1)
        system:setParticleLifetime(2, 2)
        system:setDirection(-math.pi / 2)
        system:setSpread(math.rad(60))
        system:setSpeed(70, 130)
        system:setLinearAcceleration(0, 100, 0, 100)
        system:setSizes(1)
        system:setColors(1, 0.6, 0.2, 1, 1, 0.6, 0.2, 0)
        system:start()
        systems[#systems + 1] = {system = system, x = 96 + (i % 5) * 192, y = kHeight - (80 + math.floor(i / 5) * 160)}
    end
    love.graphics.setBlendMode("add")
    local scene = {}
    function scene.update()
        for _, entry in ipairs(systems) do entry.system:update(kStep) end
    end
    function scene.draw()
        for _, entry in ipairs(systems) do love.graphics.draw(entry.system, entry.x, entry.y) end
    end
    return scene
end

function love.run()
    local workload, assets, trueType = arg[2], arg[3], arg[4]
    local scene = workload == "particles" and particlesScene(assets) or labelsScene(workload, assets, trueType)
    local frames, updates, draws, submits = {}, {}, {}, {}
    local getTime = love.timer.getTime
    local frameStart = getTime()
    for frame = 1, kWarmUp + kMeasured + 1 do
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return function() return 0 end end
        end
        local start = getTime()
        if frame > kWarmUp + 1 then
            frames[#frames + 1] = (start - frameStart) * 1000
        end
        frameStart = start
        if frame == kWarmUp + kMeasured + 1 then break end
        scene.update()
        local updated = getTime()
        love.graphics.clear(0, 0, 0, 1)
        scene.draw()
        local drawn = getTime()
        love.graphics.flushBatch()
        local submitted = getTime()
        love.graphics.present()
        if frame > kWarmUp then
            updates[#updates + 1] = (updated - start) * 1000
            draws[#draws + 1] = (drawn - updated) * 1000
            submits[#submits + 1] = (submitted - drawn) * 1000
        end
    end
    local renderer = select(1, love.graphics.getRendererInfo())
    io.write(string.format("love workload=%s frames=%d median_frame_ms=%.3f p95_frame_ms=%.3f update_ms=%.3f "
                               .. "draw_ms=%.3f submit_ms=%.3f renderer=%s\n",
                           workload, #frames, percentile(frames, 0.5), percentile(frames, 0.95),
                           percentile(updates, 0.5), percentile(draws, 0.5), percentile(submits, 0.5), renderer))
    io.flush()
    return function() return 0 end
end
