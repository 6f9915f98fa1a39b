-- The tilemark's map in LÖVE, for comparison only (see ../tilemark.cpp): the same file read as a LÖVE
-- game reads a TMX map (its layers' base64 text decoded and inflated with love.data), each layer in a
-- SpriteBatch, the map scrolled 3 pixels right and 2 up a frame in a 960 × 640 window. Two ways:
--   static  every filled cell of a layer in its batch, added once at load (the batch drawn whole)
--   view    the batch refilled with the cells in view whenever the view moves a cell
-- 60 frames of warm-up, then 300 timed from the start of one frame to the start of the next (update,
-- draw, present). Prints one line:
--   love side=N mode=M frames=300 median_frame_ms=… p95_frame_ms=… load_ms=… rss_bytes_per_cell=…
-- Run: love <this folder> MAP_FILE MODE

local ffi = require("ffi")
local kTile, kColumns = 32, 8
local kViewWidth, kViewHeight = 960, 640
local kWarmUp, kMeasured = 60, 300
local kHorizontal = 0x80000000

local function percentile(samples, fraction)
    local sorted = {}
    for i = 1, #samples do sorted[i] = samples[i] end
    table.sort(sorted)
    return sorted[math.min(#sorted, math.floor(fraction * #sorted) + 1)] or 0
end

local function residentBytes()
    local statm = io.open("/proc/self/statm", "r")
    local _, resident = statm:read("*n", "*n")
    statm:close()
    return resident * 4096
end

-- The map: its side and, for each layer, its GIDs (a uint32_t array) with the Data that holds them.
local function readMap(path)
    local file = assert(io.open(path, "rb"))
    local text = file:read("*a")
    file:close()
    local side = tonumber(text:match('<map[^>]- width="(%d+)"'))
    local layers = {}
    for encoded in text:gmatch('<data encoding="base64" compression="zlib">%s*(.-)%s*</data>') do
        local packed = love.data.decode("data", "base64", encoded)
        local data = love.data.decompress("data", "zlib", packed)
        layers[#layers + 1] = {data = data, gids = ffi.cast("const uint32_t*", data:getFFIPointer())}
    end
    return side, layers
end

local function tileQuads(image)
    local quads = {}
    for tile = 0, kColumns * kColumns - 1 do
        quads[tile + 1] = love.graphics.newQuad((tile % kColumns) * kTile, math.floor(tile / kColumns) * kTile,
                                                kTile, kTile, image:getDimensions())
    end
    return quads
end

-- Adds the cell's tile to the batch, mirrored when its GID says so.
local function addCell(batch, quads, gid, column, row)
    local tile = bit.band(gid, 0x1FFFFFFF)
    if bit.band(gid, kHorizontal) ~= 0 then
        batch:add(quads[tile], (column + 1) * kTile, row * kTile, 0, -1, 1)
    else
        batch:add(quads[tile], column * kTile, row * kTile)
    end
end

function love.run()
    local path, mode = arg[2], arg[3] or "view"
    local residentBefore = residentBytes()
    local start = love.timer.getTime()
    local side, layers = readMap(path)
    local folder = path:match("(.*/)") or "./"
    local imageFile = assert(io.open(folder .. "tiles.png", "rb"))
    local image = love.graphics.newImage(love.filesystem.newFileData(imageFile:read("*a"), "tiles.png"))
    imageFile:close()
    image:setFilter("nearest", "nearest")
    local quads = tileQuads(image)
    local batches = {}
    for i, layer in ipairs(layers) do
        if mode == "static" then
            local count = 0
            for cell = 0, side * side - 1 do
                if layer.gids[cell] ~= 0 then count = count + 1 end
            end
            local batch = love.graphics.newSpriteBatch(image, math.max(1, count), "static")
            for cell = 0, side * side - 1 do
                local gid = layer.gids[cell]
                if gid ~= 0 then addCell(batch, quads, gid, cell % side, math.floor(cell / side)) end
            end
            batches[i] = batch
        else
            batches[i] = love.graphics.newSpriteBatch(image, 1024, "stream")
        end
    end
    love.graphics.flushBatch()
    local loadMs = (love.timer.getTime() - start) * 1000
    collectgarbage()
    local keptBytes = residentBytes() - residentBefore

    local rangeX = math.max(1, side * kTile - kViewWidth)
    local rangeY = math.max(1, side * kTile - kViewHeight)
    local x, y = 0, 0
    local builtColumn, builtRow = -1, -1
    local frames = {}
    local getTime = love.timer.getTime
    local frameStart = getTime()
    for frame = 1, kWarmUp + kMeasured + 1 do
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return function() return 0 end end
        end
        local now = getTime()
        if frame > kWarmUp + 1 then frames[#frames + 1] = (now - frameStart) * 1000 end
        frameStart = now
        if frame == kWarmUp + kMeasured + 1 then break end
        x = (x + 3) % rangeX
        y = (y + 2) % rangeY
        -- Rows count down from the map's top edge, which the view's top edge is y below.
        local top = side * kTile - kViewHeight - y
        local column, row = math.floor(x / kTile), math.max(0, math.floor(top / kTile))
        if mode == "view" and (column ~= builtColumn or row ~= builtRow) then
            for i, layer in ipairs(layers) do
                local batch = batches[i]
                batch:clear()
                for r = row, math.min(side - 1, row + kViewHeight / kTile) do
                    for c = column, math.min(side - 1, column + kViewWidth / kTile) do
                        local gid = layer.gids[r * side + c]
                        if gid ~= 0 then addCell(batch, quads, gid, c, r) end
                    end
                end
            end
            builtColumn, builtRow = column, row
        end
        love.graphics.clear(0, 0, 0, 1)
        love.graphics.origin()
        love.graphics.translate(-x, -top)
        for _, batch in ipairs(batches) do love.graphics.draw(batch) end
        love.graphics.present()
    end
    io.write(string.format("love side=%d mode=%s frames=%d median_frame_ms=%.3f p95_frame_ms=%.3f load_ms=%.1f "
                               .. "rss_bytes_per_cell=%.1f\n", side, mode, #frames, percentile(frames, 0.5),
                           percentile(frames, 0.95), loadMs, keptBytes / (#layers * side * side)))
    io.flush()
    return function() return 0 end
end
