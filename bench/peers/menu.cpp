// SPDX-License-Identifier: GPL-3.0-or-later
// The peer of the start-up benchmark: an ncurses program that draws a
// framed menu of eight items on a cleared screen and waits for a key.
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  init_pair(1, COLOR_YELLOW, COLOR_BLUE);
  init_pair(2, COLOR_YELLOW, COLOR_BLACK);
  attron(COLOR_PAIR(1));
  mvhline(0, 0, ' ', 80);
  mvaddstr(0, 21, "--------<<  VESPRAN TESTER  >>--------");
  attroff(COLOR_PAIR(1));
  WINDOW* menu = newwin(10, 30, 6, 25);
  wattron(menu, COLOR_PAIR(2));
  box(menu, 0, 0);
  const char* items[] = {
      "Clairvoyance Test",       "Precognition Test",           "Psychokinesis Test", "Telepathy Test",
      "Setup Program Parmeters", "Validate Random # Generator", "View Results Plot",  "EXIT PROGRAM"};
  for (int i = 0; i < 8; ++i) mvwaddstr(menu, 1 + i, 2, items[i]);
  refresh();
  wrefresh(menu);
  getch();
  delwin(menu);
  endwin();
  return 0;
}
