// The game's screen: 80x25 cells in the PC's text palette.
export const COLS = 80;
export const ROWS = 25;
// The PC text palette, by colour number.
export const PALETTE = ['#000000', '#0000AA', '#00AA00', '#00AAAA', '#AA0000', '#AA00AA', '#AA5500', '#AAAAAA',
                        '#555555', '#5555FF', '#55FF55', '#55FFFF', '#FF5555', '#FF55FF', '#FFFF55', '#FFFFFF'];
// The same colours in ANSI order (1 is red there, blue on the PC).
export const ANSI = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15].map((i) => PALETTE[i]);
export const DEFAULT_FG = PALETTE[7];
export const DEFAULT_BG = PALETTE[0];

export const $ = (id) => document.getElementById(id);
export const showStatus = (text) => { $('status').textContent = text; };
