-- The bunnymark's workload in LÖVE, for comparison only: N sprites of one 26 × 37 texture (nearest
-- filtering, alpha blending) bouncing under gravity in a 960 × 640 window, positions updated in Lua
-- each frame and drawn through one sprite batch. 60 frames of warm-up, then 300 frames timed from
-- the start of one frame to the start of the next (update, draw, present). Prints one line:
--   love sprites=N frames=300 median_frame_ms=… p95_frame_ms=… update_ms=… draw_ms=…
-- Run: love <this folder> N

local kWidth, kHeight = 960, 640
local kGravity = 0.75
local kBunnyWidth, kBunnyHeight = 26, 37
local kWarmUp, kMeasured = 60, 300

-- The same fixed sequence as the engine's script, so both move the same bunnies the same way.
local seed = 12345
local function random()
    seed = (seed * 1103515245 + 12345) % 2147483648
    return seed / 2147483648
end

-- The engine's bunny: an opaque body with a border and two ears over transparent corners.
local function bunnyImage()
    local data = love.image.newImageData(kBunnyWidth, kBunnyHeight)
    for y = 0, kBunnyHeight - 1 do
        for x = 0, kBunnyWidth - 1 do
            local ear = y < 12 and ((x >= 5 and x < 10) or (x >= 16 and x < 21))
            local body = y >= 12 and x >= 2 and x < kBunnyWidth - 2
            if ear or body then
                local border = x == 2 or x == kBunnyWidth - 3 or y == kBunnyHeight - 1
                local r = border and 90 or 255
                local g = border and 60 or (ear and 190 or 255)
                local b = border and 60 or (ear and 200 or 255)
                data:setPixel(x, y, r / 255, g / 255, b / 255, 1)
            else
                data:setPixel(x, y, 0, 0, 0, 0)
            end
        end
    end
    local image = love.graphics.newImage(data)
    image:setFilter("nearest", "nearest")
    return image
end

local function percentile(samples, fraction)
    local sorted = {}
    for i = 1, #samples do sorted[i] = samples[i] end
    table.sort(sorted)
    local index = math.min(#sorted, math.floor(fraction * #sorted) + 1)
    return sorted[index] or 0
end

function love.run()
    local count = tonumber(arg[2]) or tonumber(arg[1]) or 1000
    love.graphics.setBlendMode("alpha")
    local image = bunnyImage()
    local batch = love.graphics.newSpriteBatch(image, count, "stream")
    local bunnies = {}
    for i = 1, count do
        bunnies[i] = {x = random() * kWidth, y = random() * kHeight, vx = random() * 10, vy = random() * 10 - 5}
    end
    -- The engine's sprites are placed by their centre, y upward; LÖVE's by their top-left, y downward.
    local halfW, halfH = kBunnyWidth / 2, kBunnyHeight / 2
    local frames, updates, draws = {}, {}, {}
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
        for i = 1, count do
            local b = bunnies[i]
            b.x = b.x + b.vx
            b.y = b.y - b.vy
            b.vy = b.vy + kGravity
            if b.x > kWidth then
                b.vx = -b.vx
                b.x = kWidth
            elseif b.x < 0 then
                b.vx = -b.vx
                b.x = 0
            end
            if b.y < 0 then
                b.vy = -b.vy * 0.85
                b.y = 0
                if random() > 0.5 then
                    b.vy = b.vy - random() * 6
                end
            elseif b.y > kHeight then
                b.vy = 0
                b.y = kHeight
            end
        end
        local updated = getTime()
        batch:clear()
        for i = 1, count do
            local b = bunnies[i]
            batch:add(b.x - halfW, kHeight - b.y - halfH)
        end
        love.graphics.clear(0, 0, 0, 1)
        love.graphics.draw(batch)
        local drawn = getTime()
        love.graphics.present()
        if frame > kWarmUp then
            updates[#updates + 1] = (updated - start) * 1000
            draws[#draws + 1] = (drawn - updated) * 1000
        end
    end
    local renderer = select(1, love.graphics.getRendererInfo())
    io.write(string.format("love sprites=%d frames=%d median_frame_ms=%.3f p95_frame_ms=%.3f update_ms=%.3f "
                               .. "draw_ms=%.3f renderer=%s\n",
                           count, #frames, percentile(frames, 0.5), percentile(frames, 0.95),
                           percentile(updates, 0.5), percentile(draws, 0.5), renderer))
    io.flush()
    return function() return 0 end
end
