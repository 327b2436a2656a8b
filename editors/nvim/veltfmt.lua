-- veltfmt for Neovim: runs `veltfmt --lsp` for QuickBASIC programs, for its diagnostics,
-- symbols and folds, and lays out the buffer on :Veltfmt, on gq and on writing.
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
-- Neovim 0.7 has vim.lsp.start_client; later ones have vim.lsp.start and vim.lsp.buf.format,
-- used where they exist. Where veltfmt is not installed nothing starts and the buffer stays
-- as it is.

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

local function start(bufnr)
  if vim.fn.executable(command()[1]) ~= 1 then
    return
  end
  local config = {
    name = 'veltfmt',
    cmd = command(),
    root_dir = vim.fn.getcwd(),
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

local function request(client, bufnr, method, params)
  local response, err = client.request_sync(method, params, timeout(), bufnr)
  if response and response.result then
    vim.lsp.util.apply_text_edits(response.result, bufnr, client.offset_encoding)
    return true
  end
  if err or (response and response.err) then
    vim.notify('veltfmt: ' .. tostring(err or response.err.message), vim.log.levels.WARN)
  end
  return false
end

-- M.format(BUFNR): lays out the buffer through the server; without one, leaves it alone.
function M.format(bufnr)
  bufnr = (bufnr == nil or bufnr == 0) and vim.api.nvim_get_current_buf() or bufnr
  local client = ready(bufnr)
  if not client then
    return false
  end
  if vim.lsp.buf.format then
    vim.lsp.buf.format({ bufnr = bufnr, name = 'veltfmt', timeout_ms = timeout() })
    return true
  end
  local params = vim.lsp.util.make_formatting_params()
  params.textDocument = { uri = vim.uri_from_bufnr(bufnr) }
  return request(client, bufnr, 'textDocument/formatting', params)
end

-- 'formatexpr': gq over whole lines, the last one included (0.7's own leaves it out).
function M.formatexpr()
  if vim.tbl_contains({ 'i', 'R', 'ic', 'ix' }, vim.fn.mode()) then
    return 1
  end
  local bufnr = vim.api.nvim_get_current_buf()
  local first, last = vim.v.lnum, vim.v.lnum + vim.v.count - 1
  if first == 1 and last >= vim.api.nvim_buf_line_count(bufnr) then
    M.format(bufnr)
    return 0
  end
  local client = ready(bufnr)
  if client then
    local params = vim.lsp.util.make_formatting_params()
    params.textDocument = { uri = vim.uri_from_bufnr(bufnr) }
    params.range = { start = { line = first - 1, character = 0 }, ['end'] = { line = last, character = 0 } }
    request(client, bufnr, 'textDocument/rangeFormatting', params)
  end
  return 0
end
_G.veltfmt_formatexpr = M.formatexpr

local function setup(bufnr)
  start(bufnr)
  vim.api.nvim_buf_create_user_command(bufnr, 'Veltfmt', function() M.format(bufnr) end, {})
  -- Without a server gq does nothing, rather than Vim's own reflowing of text.
  vim.api.nvim_buf_set_option(bufnr, 'formatexpr', 'v:lua.veltfmt_formatexpr()')
  local group = vim.api.nvim_create_augroup('veltfmt_buffer_' .. bufnr, { clear = true })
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
