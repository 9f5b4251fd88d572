// Package q.
package q

import (
	"fmt"
	l "log"
)

/*line gen.go:10:5*/ var ch = make(chan<- <-chan int, 1)

func f(a, b int, c ...string) (err error) {
L:
	for i := 0; i < 10; i++ {
		switch x := any(i).(type) {
		case int, nil:
			continue L
		default:
			_ = x
		}
		select {
		case v, ok := <-make(chan int):
			_, _ = v, ok
		case ch <- nil:
		default:
			break L
		}
	}
	if err := g(); err != nil {
		l.Fatalf("%v", err)
	} else if x := (T{}); x.ok {
		go func() { defer recover(); panic(fmt.Sprint(x)) }()
	}
	s := []int{1, 2, 3}[1:2:3]
	_ = s
	return nil
}
//line other.go:1
var _ = struct{ a int "tag" }{a: 1}
