" veltfmt for Vim: `gq` and writing lay out QuickBASIC programs with veltfmt.
"
" Source it from your vimrc (or copy it into ~/.vim/plugin/):
"
"   source /usr/share/velt/editors/vim/veltfmt.vim
"
" Settings, each read when it is used:
"   g:veltfmt_command         the program (default 'veltfmt')
"   g:veltfmt_options         a List of further options, e.g. ['--indent=4']
"   g:veltfmt_format_on_save  0 leaves writing alone (default 1)
"
" The buffer changes only when veltfmt exits with status 0: a veltfmt that is missing, fails
" or refuses the program (a binary one, or warnings under --strict) leaves it as it was, and
" what veltfmt said is shown as a message.

if exists('g:loaded_veltfmt')
  finish
endif
let g:loaded_veltfmt = 1

" Vim matches *.bas in lower case only; programs from DOS are mostly upper case.
augroup veltfmt_detect
  autocmd!
  autocmd BufNewFile,BufRead *.[Bb][Aa][Ss],*.[Bb][Ii],*.[Bb][Mm] call s:Detect()
  autocmd FileType basic,qb64 call s:Setup()
augroup END

function! s:Detect() abort
  if &filetype !=# ''
    return
  endif
  " Vim's own guess tells QB64 ($-metacommands) and other dialects apart, where it has one.
  try
    call dist#ft#FTbas()
  catch /^Vim\%((\a\+)\)\=:E117:/
  endtry
  if &filetype ==# ''
    setfiletype basic
  endif
endfunction

function! s:Setup() abort
  setlocal formatexpr=VeltfmtFormatExpr()
  command! -buffer -range=% -bar Veltfmt call VeltfmtFormat(<line1>, <line2>)
  augroup veltfmt_buffer
    autocmd! * <buffer>
    autocmd BufWritePre <buffer> call s:OnSave()
    autocmd BufWritePost <buffer> call s:AfterSave()
  augroup END
endfunction

" What formatting on save said waits until the file is written: Vim's message that it was
" would cover it.
let s:saving = 0
let s:said_on_save = []

function! s:OnSave() abort
  let s:said_on_save = []
  if get(g:, 'veltfmt_format_on_save', 1)
    let s:saving = 1
    try
      call VeltfmtFormat(1, line('$'))
    finally
      let s:saving = 0
    endtry
  endif
endfunction

function! s:AfterSave() abort
  let said = s:said_on_save
  let s:said_on_save = []
  for [text, highlight] in said
    call s:Say(text, highlight)
  endfor
endfunction

" 'formatexpr': gq over lines. In Insert mode (text reaching 'textwidth') Vim formats as usual.
function! VeltfmtFormatExpr() abort
  if mode() =~# '^[iR]'
    return 1
  endif
  call VeltfmtFormat(v:lnum, v:lnum + v:count - 1)
  return 0
endfunction

" s:Lines(TEXT): TEXT in lines that fit the screen, broken between words.
function! s:Lines(text) abort
  let width = max([&columns - 1, 20])
  let lines = []
  let line = ''
  for word in split(a:text, ' ')
    if line !=# '' && strdisplaywidth(line . ' ' . word) > width
      call add(lines, line)
      let line = word
    else
      let line = line ==# '' ? word : line . ' ' . word
    endif
  endfor
  return lines + [line]
endfunction

" s:Say(TEXT, HIGHLIGHT): shows TEXT in full, and keeps it in the message history. Vim cuts a
" message longer than the screen in the middle ('shortmess' T), or else wraps it at the screen's
" edge, mid-word: each line but the last is filled out with blanks to the edge instead.
function! s:Say(text, highlight) abort
  if s:saving
    call add(s:said_on_save, [a:text, a:highlight])
    return
  endif
  let lines = s:Lines(a:text)
  let filled = map(lines[: -2], 'v:val . repeat(" ", &columns - strdisplaywidth(v:val))')
  let shortmess = &shortmess
  set shortmess-=T
  try
    execute 'echohl ' . a:highlight
    echomsg join(filled + [lines[-1]], '')
  finally
    echohl None
    let &shortmess = shortmess
  endtry
endfunction

function! s:Complain(message) abort
  call s:Say('veltfmt: ' . a:message, 'ErrorMsg')
endfunction

" VeltfmtFormat(FIRST, LAST): lays out lines FIRST to LAST as the whole program has them (the
" whole buffer goes to veltfmt with --lines); returns 1 when veltfmt succeeded.
function! VeltfmtFormat(first, last) abort
  let program = get(g:, 'veltfmt_command', 'veltfmt')
  if !executable(program)
    call s:Complain(program . ' is not installed or not on PATH; the buffer is left as it is')
    return 0
  endif
  let command = [program] + get(g:, 'veltfmt_options', [])
  if expand('%') !=# ''
    let command += ['--stdin-filename=' . expand('%')]
  endif
  if a:first != 1 || a:last != line('$')
    let command += ['--lines=' . a:first . ':' . a:last]
  endif
  let errors = tempname()
  let before = getline(1, '$')
  " The items end in NL each (the empty one ends the last line); NL inside an item is a NUL.
  let after = systemlist(join(map(command, 'shellescape(v:val)')) . ' 2>' . shellescape(errors),
        \ before + [''])
  let status = v:shell_error
  let messages = filereadable(errors) ? readfile(errors) : []
  call delete(errors)
  if status != 0
    call s:Complain('exit status ' . status . '; the buffer is left as it is'
          \ . (empty(messages) ? '' : ': ' . join(messages, ' | ')))
    return 0
  endif
  for message in messages
    call s:Say(message, 'None')
  endfor
  if after ==# before
    return 1
  endif
  let view = winsaveview()
  let lines = line('$')
  if len(after) > lines
    call append(lines, repeat([''], len(after) - lines))
  elseif len(after) < lines
    silent execute (len(after) + 1) . ',$delete _'
  endif
  call setline(1, after)
  call winrestview(view)
  return 1
endfunction
