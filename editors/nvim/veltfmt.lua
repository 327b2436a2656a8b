-- veltfmt for Neovim: runs `veltfmt --lsp` for QuickBASIC programs, for its diagnostics,
-- symbols and folds, and lays out the buffer on :Veltfmt (over a range too), on gq and on
-- writing. Folds come from the server's folding ranges ('foldmethod' expr, none closed at
-- first): zc closes the block under the cursor.
--
-- Load it from init.lua (or copy it into ~/.config/nvim/plugin/):
--
--   dofile('/usr/share/velt/editors/nvim/veltfmt.lua')
--
-- Settings, each read when it is used:
--   vim.g.veltfmt_command         the server's command line (default {'veltfmt', '--lsp'})
--   vim.g.veltfmt_format_on_save  false leaves writing alone (default true)
--   vim.g.veltfmt_timeout_ms      how long formatting may take (default 5000)
--
-- Neovim 0.7 has vim.lsp.start_client; later ones have vim.lsp.start, used where it exists. Where veltfmt is not installed nothing starts, the buffer stays as it
-- is, and a message says so: once when a program is opened, and on each :Veltfmt or gq.

local M = {}

local function command()
  return vim.g.veltfmt_command or { 'veltfmt', '--lsp' }
end

local function timeout()
  return vim.g.veltfmt_timeout_ms or 5000
end

local function clients(bufnr)
  if vim.lsp.get_clients then
    return vim.lsp.get_clients({ bufnr = bufnr, name = 'veltfmt' })
  end
  local found = {}
  for _, client in pairs(vim.lsp.buf_get_clients(bufnr)) do
    if client.name == 'veltfmt' then
      table.insert(found, client)
    end
  end
  return found
end

-- One server for 0.7, which has no vim.lsp.start to find a running one.
local client_id = nil

local function missing()
  return vim.fn.executable(command()[1]) ~= 1
end

local function say_missing()
  vim.notify('veltfmt: ' .. command()[1] .. ' is not installed or not on PATH;'
    .. ' the buffer is left as it is', vim.log.levels.WARN)
end

-- Folds: each buffer's levels by line, from the server's folding ranges, for 'foldexpr'.
local folds = {}

local function fold_levels(ranges, line_count)
  local levels, starts = {}, {}
  for line = 1, line_count do levels[line] = 0 end
  for _, range in ipairs(ranges or {}) do
    starts[range.startLine + 1] = true
    for line = range.startLine + 1, math.min(range.endLine + 1, line_count) do
      levels[line] = levels[line] + 1
    end
  end
  for line in pairs(starts) do
    if levels[line] then levels[line] = '>' .. levels[line] end
  end
  return levels
end

-- Recomputes the folds of the windows showing BUFNR: only where the levels changed, as
-- recomputing opens the folds the user closed.
local function refold(bufnr)
  for _, window in ipairs(vim.fn.win_findbuf(bufnr)) do
    vim.api.nvim_win_call(window, function()
      if vim.wo.foldmethod == 'expr' then vim.wo.foldmethod = 'expr' end
    end)
  end
end

local function refresh_folds(bufnr)
  local client = clients(bufnr)[1]
  local state = folds[bufnr]
  if not client or not client.initialized or not state then return end
  local tick = vim.api.nvim_buf_get_changedtick(bufnr)
  if state.asked == tick then return end
  state.asked = tick
  client.request('textDocument/foldingRange', { textDocument = { uri = vim.uri_from_bufnr(bufnr) } },
    function(err, result)
      if err or not vim.api.nvim_buf_is_valid(bufnr) then return end
      local levels = fold_levels(result, vim.api.nvim_buf_line_count(bufnr))
      local changed = not vim.deep_equal(levels, state.levels)
      state.levels = levels
      if changed then refold(bufnr) end
    end, bufnr)
end

-- 'foldexpr': the level the server's ranges give line LNUM; asks for them anew after a change.
function M.foldexpr(lnum)
  local bufnr = vim.api.nvim_get_current_buf()
  local state = folds[bufnr]
  if not state then return 0 end
  if state.asked ~= vim.api.nvim_buf_get_changedtick(bufnr) and not state.scheduled then
    -- Once for all the lines evaluated after a change.
    state.scheduled = true
    vim.schedule(function()
      state.scheduled = false
      refresh_folds(bufnr)
    end)
  end
  return state.levels[lnum] or 0
end
_G.veltfmt_foldexpr = M.foldexpr

local function start(bufnr)
  if missing() then
    return
  end
  local config = {
    name = 'veltfmt',
    cmd = command(),
    root_dir = vim.fn.getcwd(),
    on_attach = function(_, attached) refresh_folds(attached) end,
  }
  if vim.lsp.start then
    vim.lsp.start(config, { bufnr = bufnr })
    return
  end
  local running = client_id and vim.lsp.get_client_by_id(client_id)
  if not running or running.is_stopped() then
    client_id = vim.lsp.start_client(config)
  end
  if client_id then
    vim.lsp.buf_attach_client(bufnr, client_id)
  end
end

-- ready(BUFNR): the buffer's server, once it has answered initialize (a request before that
-- would reach it before the buffer does); nil where there is none.
local function ready(bufnr)
  local client = clients(bufnr)[1]
  if client and vim.wait(timeout(), function() return client.initialized end, 10) then
    return client
  end
  return nil
end

-- Where column COLUMN (0-based) of LINE is once it becomes WANT, whose indentation differs:
-- on the same text.
local function column_after(line, want, column)
  local before = #line:match('^%s*')
  local shift = #want:match('^%s*') - before
  return math.max(column >= before and column + shift or math.min(column, before + shift), 0)
end

-- Applies an edit of whole lines that keeps their count in one go, and puts the marks and the
-- windows' cursors back on their lines (Neovim's own way drops the marks of the lines it
-- replaces, and the server sends one edit where many lines change); returns false, changing
-- nothing, for any other edit.
local function apply_in_place(bufnr, edit)
  local range = edit.range
  local first, stop = range.start.line, range['end'].line
  if range.start.character ~= 0 or range['end'].character ~= 0
      or stop > vim.api.nvim_buf_line_count(bufnr) then
    return false
  end
  local text = edit.newText
  if vim.bo[bufnr].fileformat == 'dos' then text = text:gsub('\r\n', '\n') end
  local want = vim.split(text, '\n', true)
  if #want ~= stop - first + 1 or want[#want] ~= '' then
    return false
  end
  table.remove(want)
  local old = vim.api.nvim_buf_get_lines(bufnr, first, stop, false)
  -- Where each mark and cursor goes: on the same line, on the same text.
  local function moved(lnum, column)
    local index = lnum - first
    if index < 1 or index > #old then return lnum, column end
    return lnum, column_after(old[index], want[index], column)
  end
  local marks = {}
  for _, mark in ipairs(vim.fn.getmarklist(bufnr)) do
    if mark.mark:match("^'[a-z]$") then table.insert(marks, mark) end
  end
  for _, mark in ipairs(vim.fn.getmarklist()) do
    if mark.mark:match("^'[A-Z]$") and mark.pos[1] == bufnr then table.insert(marks, mark) end
  end
  local cursors = {}
  for _, window in ipairs(vim.fn.win_findbuf(bufnr)) do
    cursors[window] = vim.api.nvim_win_get_cursor(window)
  end
  vim.api.nvim_buf_set_lines(bufnr, first, stop, false, want)
  vim.api.nvim_buf_call(bufnr, function()
    for _, mark in ipairs(marks) do
      local lnum, column = moved(mark.pos[2], mark.pos[3] - 1)
      vim.fn.setpos(mark.mark, { mark.mark:match('%u') and bufnr or 0, lnum, column + 1, 0 })
    end
  end)
  for window, cursor in pairs(cursors) do
    local lnum, column = moved(cursor[1], cursor[2])
    vim.api.nvim_win_set_cursor(window, { lnum, column })
  end
  return true
end

local function apply_edits(edits, bufnr, encoding)
  table.sort(edits, function(a, b) return a.range.start.line > b.range.start.line end)
  for _, edit in ipairs(edits) do
    if not apply_in_place(bufnr, edit) then
      vim.lsp.util.apply_text_edits({ edit }, bufnr, encoding)
    end
  end
end

local function request(client, bufnr, method, params)
  local response, err = client.request_sync(method, params, timeout(), bufnr)
  if response and response.result then
    apply_edits(response.result, bufnr, client.offset_encoding)
    return true
  end
  if err or (response and response.err) then
    vim.notify('veltfmt: ' .. tostring(err or response.err.message), vim.log.levels.WARN)
  end
  return false
end

local function buffer_or_current(bufnr)
  return (bufnr == nil or bufnr == 0) and vim.api.nvim_get_current_buf() or bufnr
end

-- The server's edits for METHOD applied to the buffer, over RANGE where one is given.
local function format_through_server(bufnr, method, range)
  local client = ready(bufnr)
  if not client then
    return false
  end
  local params = vim.lsp.util.make_formatting_params()
  params.textDocument = { uri = vim.uri_from_bufnr(bufnr) }
  params.range = range
  return request(client, bufnr, method, params)
end

-- M.format(BUFNR): lays out the buffer through the server; without one, leaves it alone.
function M.format(bufnr)
  return format_through_server(buffer_or_current(bufnr), 'textDocument/formatting')
end

-- M.format_lines(BUFNR, FIRST, LAST): lays out lines FIRST to LAST (1-based, LAST included)
-- as the whole program has them; all of them through M.format.
function M.format_lines(bufnr, first, last)
  bufnr = buffer_or_current(bufnr)
  if first <= 1 and last >= vim.api.nvim_buf_line_count(bufnr) then
    return M.format(bufnr)
  end
  local range = { start = { line = first - 1, character = 0 }, ['end'] = { line = last, character = 0 } }
  return format_through_server(bufnr, 'textDocument/rangeFormatting', range)
end

-- 'formatexpr': gq over whole lines, the last one included (0.7's own leaves it out).
function M.formatexpr()
  if vim.tbl_contains({ 'i', 'R', 'ic', 'ix' }, vim.fn.mode()) then
    return 1
  end
  if missing() then
    say_missing()
  else
    M.format_lines(0, vim.v.lnum, vim.v.lnum + vim.v.count - 1)
  end
  return 0
end
_G.veltfmt_formatexpr = M.formatexpr

-- Said once in a session, when the first program is opened.
local told_missing = false

local function setup(bufnr)
  if missing() and not told_missing then
    told_missing = true
    say_missing()
  end
  start(bufnr)
  vim.api.nvim_buf_create_user_command(bufnr, 'Veltfmt', function(command_line)
    if missing() then
      say_missing()
    else
      M.format_lines(bufnr, command_line.line1, command_line.line2)
    end
  end, { range = '%' })
  -- Without a server gq does nothing, rather than Vim's own reflowing of text.
  vim.api.nvim_buf_set_option(bufnr, 'formatexpr', 'v:lua.veltfmt_formatexpr()')
  local group = vim.api.nvim_create_augroup('veltfmt_buffer_' .. bufnr, { clear = true })
  if not missing() then
    folds[bufnr] = { levels = {} }
    local function fold_by_server()
      vim.cmd('setlocal foldmethod=expr foldexpr=v:lua.veltfmt_foldexpr(v:lnum) foldlevel=99')
    end
    if vim.api.nvim_get_current_buf() == bufnr then fold_by_server() end
    vim.api.nvim_create_autocmd('BufWinEnter', { group = group, buffer = bufnr, callback = fold_by_server })
    vim.api.nvim_create_autocmd('BufWipeout', {
      group = group,
      buffer = bufnr,
      callback = function() folds[bufnr] = nil end,
    })
  end
  vim.api.nvim_create_autocmd('BufWritePre', {
    group = group,
    buffer = bufnr,
    callback = function()
      if vim.g.veltfmt_format_on_save ~= false then
        M.format(bufnr)
      end
    end,
  })
end

local group = vim.api.nvim_create_augroup('veltfmt', { clear = true })
vim.api.nvim_create_autocmd('FileType', {
  group = group,
  pattern = { 'basic', 'qb64' },
  callback = function(event) setup(event.buf) end,
})
-- Neovim matches *.bas in lower case only; programs from DOS are mostly upper case.
vim.api.nvim_create_autocmd({ 'BufNewFile', 'BufRead' }, {
  group = group,
  pattern = { '*.[Bb][Aa][Ss]', '*.[Bb][Ii]', '*.[Bb][Mm]' },
  callback = function(event)
    if vim.bo[event.buf].filetype == '' then
      vim.bo[event.buf].filetype = 'basic'
    end
  end,
})

return M
